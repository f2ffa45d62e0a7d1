# What users download, written by `cmake --build build --target package` into build/packages/:
#   sentinex-lens-<version>-linux-x86_64.tar.gz  SentinexLens.so, ffgl_host, the OBS plugin folder
#   obs-sentinex-lens_<version>_amd64.deb        the OBS module where Debian's OBS finds system plugins
#   sentinex-lens-<version>-windows-x64.zip      SentinexLens.dll, ffgl_host.exe (cross-built in build/windows)
# each with a short README. The cross build has its own tree, so the Windows build installs the
# zip's files itself (component windows) and the Linux build's CPack runs it.
set(releaseDocs "${PROJECT_SOURCE_DIR}/docs/release")
set(programs "")
foreach(program ffgl_host sentinex-anonymise)
  if(TARGET ${program})
    list(APPEND programs ${program})
  endif()
endforeach()

if(WIN32)
  install(TARGETS SentinexLens ${programs} LIBRARY DESTINATION . COMPONENT windows RUNTIME DESTINATION . COMPONENT windows)
  install(FILES "${releaseDocs}/README-windows.txt" DESTINATION . RENAME README.txt COMPONENT windows)
  return()
endif()

install(TARGETS SentinexLens ${programs} LIBRARY DESTINATION . COMPONENT linux EXCLUDE_FROM_ALL
        RUNTIME DESTINATION . COMPONENT linux EXCLUDE_FROM_ALL)
install(FILES "${releaseDocs}/README-linux.txt" DESTINATION . RENAME README.txt COMPONENT linux EXCLUDE_FROM_ALL)
set(generators TGZ)
if(TARGET sentinex-lens)
  # The archive carries the OBS user plugin folder as the build lays it out (obs/CMakeLists.txt).
  install(TARGETS sentinex-lens SentinexLens LIBRARY DESTINATION obs/sentinex-lens/bin/64bit COMPONENT linux
          EXCLUDE_FROM_ALL)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/obs/data/" DESTINATION obs/sentinex-lens/data COMPONENT linux
          EXCLUDE_FROM_ALL)
  # Debian's OBS looks for system plugins in /usr/lib/<arch>/obs-plugins and their data in
  # /usr/share/obs/obs-plugins/<module>. It takes every library there for a module, so the effect
  # goes into a folder beside ours (obs/src/effect_library.cpp looks there).
  set(systemPlugins "lib/${CMAKE_LIBRARY_ARCHITECTURE}/obs-plugins")
  install(TARGETS sentinex-lens LIBRARY DESTINATION "${systemPlugins}" COMPONENT debian EXCLUDE_FROM_ALL)
  install(TARGETS SentinexLens LIBRARY DESTINATION "${systemPlugins}/sentinex-lens" COMPONENT debian EXCLUDE_FROM_ALL)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/obs/data/" DESTINATION share/obs/obs-plugins/sentinex-lens
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES "${releaseDocs}/README-debian.txt" DESTINATION share/doc/obs-sentinex-lens RENAME README
          COMPONENT debian EXCLUDE_FROM_ALL)
  list(APPEND generators DEB)
else()
  message(STATUS "The release archive leaves out the OBS plugin, and there is no Debian package (needs libobs-dev)")
endif()
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(MINGW_CXX)
  list(APPEND generators ZIP)
  # The Windows plugin and host on their own: cmake --build build --target windows.
  add_custom_target(windows
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${PROJECT_SOURCE_DIR}" "-DBINARY=${CMAKE_BINARY_DIR}/windows"
            "-DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}" -P "${PROJECT_SOURCE_DIR}/cmake/windows_build.cmake"
    USES_TERMINAL VERBATIM)
else()
  sentinex_leave_out("the Windows zip of the release packages" g++-mingw-w64-x86-64)
endif()

set(CPACK_GENERATOR ${generators})
set(CPACK_PACKAGE_NAME sentinex-lens)
set(CPACK_PACKAGE_VENDOR "Sentinex Lens")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sentinex Lens: a real-time FFGL video effect that tracks faces and bodies")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
set(CPACK_DEBIAN_PACKAGE_NAME obs-sentinex-lens)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Sentinex Lens developers")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "obs-studio (>= 29), libglew2.2, libopengl0")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A video filter that tracks faces and bodies, draws boxes, labels and lines
 over them and can censor them. In OBS: a source's Filters, +, Sentinex Lens.")
# Each generator packs its own part of the install (cmake/package_parts.cmake.in).
configure_file("${PROJECT_SOURCE_DIR}/cmake/package_parts.cmake.in" "${CMAKE_BINARY_DIR}/CPackParts.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackParts.cmake")
include(CPack)
