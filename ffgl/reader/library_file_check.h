// Whether a plugin library file is whole enough to open. The system loader maps a library's
// loadable segments straight from the file: a file cut short (an interrupted copy or download)
// maps pages past its end, and the first touch of one kills the process (SIGBUS) inside the loader.
#pragma once

#include <string>

// False with a one-line reason when the file cannot be a whole library. A file that is not of the
// system's library format passes: the loader refuses it with its own reason.
bool libraryFileIsWhole(const std::string& path, std::string& reason);
