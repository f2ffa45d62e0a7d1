// What stands between a tool and a file it was told to read or write, said in words: a missing
// file or folder, a folder or device where a file belongs, no permission.
#pragma once

#include <string>

namespace filecheck {

// True when `path` is a regular file this process may read; else false with the reason
// ("no such file", "it is a folder", "not a regular file (a device, pipe or socket)", …).
bool readable(const std::string& path, std::string& reason);

// True when `path` can be written: its folder exists and is writable, and `path` itself is a
// regular file or does not exist yet; else false with the reason.
bool writable(const std::string& path, std::string& reason);

}  // namespace filecheck
