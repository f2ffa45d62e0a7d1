/*
 * Checks a path before use and puts the first obstacle found into `reason`. Both checks start from
 * the file's status and share notAFile; readable then opens the file to prove access, while
 * writable goes on to the folder and opens or creates nothing. The answer holds only for the
 * moment of the call.
 */
#include "tools/common/file_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace filecheck {

namespace {

// The kind of what lies at `path`, for a reason: empty for a regular file.
std::string notAFile(const fs::file_status& status) {
    // The status comes from fs::status, which follows symbolic links, so a link to a regular file
    // passes.
    if (fs::is_directory(status))
        return "it is a folder, not a file";
    if (!fs::is_regular_file(status))
        return "not a regular file (a device, pipe or socket)";
    return {};
}

}  // namespace

bool readable(const std::string& path, std::string& reason) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file may also come with an error code; it is let through so that the next test
    // words it plainly. Other errors, such as a folder that may not be searched, keep the system's
    // message.
    if (error && error != std::errc::no_such_file_or_directory) {
        reason = error.message();
        return false;
    }
    if (!fs::exists(status)) {
        reason = "no such file";
        return false;
    }
    reason = notAFile(status);
    if (!reason.empty())
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

bool writable(const std::string& path, std::string& reason) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        reason = notAFile(status);
        if (!reason.empty())
            return false;
    }
    // A bare name such as "out.txt" has no parent path and lands in the current folder.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus)) {
        reason = "the folder " + folder.string() + " does not exist";
        return false;
    }
    if (!fs::is_directory(folderStatus)) {
        reason = folder.string() + " is not a folder";
        return false;
    }
#ifndef _WIN32
    // Windows decides writes by access lists that access() does not see; the write itself tells.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = "cannot write into " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // A file that does not exist yet needs only the folder's permissions, tested above; an
    // existing one must itself be writable.
    if (fs::exists(status) && ::access(path.c_str(), W_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
#endif
    return true;
}

}  // namespace filecheck
