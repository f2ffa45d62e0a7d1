# Cross-builds the Windows plugin and host with MinGW-w64 in BINARY (a folder of the Linux build),
# and with PREFIX set installs them there. Run by the Linux build's `windows` target and, for the
# Windows zip, by CPack (which names its staging folder in the environment's CMAKE_INSTALL_PREFIX).
#   cmake -DSOURCE=<checkout> -DBINARY=<folder> [-DPREFIX=<folder>] [-DLAUNCHER=ccache] [-DJOBS=N] -P windows_build.cmake
if(NOT PREFIX AND DEFINED ENV{CMAKE_INSTALL_PREFIX} AND STAGE)
  set(PREFIX "$ENV{CMAKE_INSTALL_PREFIX}")
endif()
set(launch "")
if(LAUNCHER)
  set(launch -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Windows build failed: ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}" "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake"
    -DCMAKE_BUILD_TYPE=Release ${launch})
run(${CMAKE_COMMAND} --build "${BINARY}" -j ${JOBS})
if(PREFIX)
  run(${CMAKE_COMMAND} --install "${BINARY}" --component windows --prefix "${PREFIX}" --strip)
endif()
