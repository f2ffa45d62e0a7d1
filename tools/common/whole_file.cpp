/*
 * Lets an output file appear under its own name only after its contents were checked.
 * writeWholeFile writes, measures and renames; commitPartialFile does the last two steps for a
 * file already written under partialName. The functions take the final path and derive the
 * temporary one from it, so messages name the file the user asked for.
 */
#include "tools/common/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string cannotWrite(const std::string& path, const std::string& why) { return "cannot write " + path + ": " + why; }

// Into place, replacing an older file of that name.
bool moveIntoPlace(const std::string& partial, const std::string& path, std::string& error) {
    // The partial file lies in the target's own folder, so the rename need not copy between file
    // systems.
    std::error_code code;
    std::filesystem::rename(partial, path, code);
    if (code) {
        error = cannotWrite(path, code.message());
        discardPartialFile(path);
        return false;
    }
    return true;
}

}  // namespace

std::string partialName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/README" becomes "out/.README.partial" and "a.tar.gz" becomes ".a.tar.partial.gz". A
    // leading dot marks a hidden file, not an extension.
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return folder + "." + name + ".partial";
    return folder + "." + name.substr(0, dot) + ".partial" + name.substr(dot);
}

bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    const std::string partial = partialName(path);
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = cannotWrite(path, std::strerror(errno));
        return false;
    }
    // Every step that can fail is looked at: a full disk shows at the write, the flush or the close.
    errno = 0;
    bool written = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    // Kept before fclose can change it. It is still 0 when the failing call set no errno, and the
    // message then falls back to plain words.
    int code = errno;
    // The file is closed in either case, but a failed close is reported only if nothing failed
    // earlier, so the first reason survives.
    if (std::fclose(file) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        error = cannotWrite(path, code ? std::strerror(code) : "the write failed");
        discardPartialFile(path);
        return false;
    }
    std::error_code sizeError;
    const auto onDisk = std::filesystem::file_size(partial, sizeError);
    if (sizeError || onDisk != size) {
        error = cannotWrite(path, "the file holds " + std::to_string(sizeError ? 0 : onDisk) + " of " +
                                      std::to_string(size) + " bytes");
        discardPartialFile(path);
        return false;
    }
    return moveIntoPlace(partial, path, error);
}

bool commitPartialFile(const std::string& path, std::string& error) {
    const std::string partial = partialName(path);
    std::error_code code;
    const auto size = std::filesystem::file_size(partial, code);
    // The expected size is not known here, so being there and not being empty is all that is
    // tested.
    if (code || size == 0) {
        error = cannotWrite(path, code ? code.message() : "nothing was written");
        discardPartialFile(path);
        return false;
    }
    return moveIntoPlace(partial, path, error);
}

// Takes the final path, not the partial one. A partial file that does not exist is no error.
void discardPartialFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(partialName(path), ignored);
}
