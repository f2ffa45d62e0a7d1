# The tests' temporary directory, before and after every test (a ctest fixture): it starts empty and
# must be empty again at the end, since every test removes what it made.
#   cmake -DFOLDER=DIR -DSTEP=start|check -P temp_folder_check.cmake
if(STEP STREQUAL "start")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  return()
endif()
# What is left stays for a look; the next run's start clears it.
file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
if(left)
  list(JOIN left "\n  " names)
  message(FATAL_ERROR "the tests left in their temporary directory ${FOLDER}:\n  ${names}")
endif()
