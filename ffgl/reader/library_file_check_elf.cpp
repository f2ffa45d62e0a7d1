/*
 * Reads no more than the headers of an ELF file and compares the furthest byte that a loadable
 * segment takes from it with the file's size. libraryFileIsWhole opens the path and turns away
 * what is not a regular file, then check walks the headers through readAt, and whichever step
 * fails leaves its sentence in reason. A file that cannot be opened, or is not ELF of this
 * process's class, passes so that the loader can report on it.
 */
#include "ffgl/reader/library_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif

// Loops because pread may hand back fewer bytes than asked. A return of 0 is the end of the file
// and counts as failure, so true means the whole range was filled.
bool readAt(int fd, void* data, size_t size, off_t offset) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string cutShort(const std::string& path, unsigned long long needed, unsigned long long size) {
    return path + " is cut short (an interrupted copy?): it needs " + std::to_string(needed) +
           " bytes to load but holds " + std::to_string(size);
}

bool check(int fd, const std::string& path, unsigned long long size, std::string& reason) {
    unsigned char ident[EI_NIDENT] = {};
    if (size < sizeof ident || !readAt(fd, ident, sizeof ident, 0))
        return true;  // not a library at all: the loader says so
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != kNativeClass)
        return true;
    ElfHeader header;
    if (size < sizeof header || !readAt(fd, &header, sizeof header, 0)) {
        reason = cutShort(path, sizeof header, size);
        return false;
    }
    // With no program headers there is no segment to measure, so the verdict is left to the
    // loader.
    if (header.e_phnum == 0)
        return true;
    // The table is read below as an array of ProgramHeader, so the file's entry size must equal
    // the struct's or the entries after the first would be read from wrong offsets.
    if (header.e_phentsize != sizeof(ProgramHeader)) {
        reason = path + " is damaged: its program headers have an unknown size";
        return false;
    }
    const unsigned long long tableEnd = static_cast<unsigned long long>(header.e_phoff) +
                                        static_cast<unsigned long long>(header.e_phnum) * sizeof(ProgramHeader);
    if (tableEnd > size) {
        reason = cutShort(path, tableEnd, size);
        return false;
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(ProgramHeader), static_cast<off_t>(header.e_phoff))) {
        reason = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    unsigned long long needed = 0;
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD)
            continue;
        // p_filesz counts the bytes stored in the file, while zero-filled memory beyond them needs
        // nothing from it. An offset of 8192 with 1280 stored bytes needs a file of at least 9472.
        const unsigned long long end = static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz;
        // Unsigned addition wraps, so a sum below one of its terms shows an overflow. Unchecked, a
        // huge offset could wrap to a small end and pass the size test.
        if (end < segment.p_offset) {
            reason = path + " is damaged: a loadable segment lies beyond any file";
            return false;
        }
        needed = end > needed ? end : needed;
    }
    if (needed > size) {
        reason = cutShort(path, needed, size);
        return false;
    }
    return true;
}

}  // namespace

bool libraryFileIsWhole(const std::string& path, std::string& reason) {
    // Non-blocking, so that a named pipe given as the plugin cannot hang the host here.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;  // missing or unreadable: the loader gives the system's reason
    struct stat st;
    bool whole = true;
    if (fstat(fd, &st) != 0) {
        reason = path + " cannot be read: " + std::strerror(errno);
        whole = false;
    } else if (!S_ISREG(st.st_mode)) {
        reason = path + " is not a regular file";
        whole = false;
    } else {
        whole = check(fd, path, static_cast<unsigned long long>(st.st_size), reason);
    }
    close(fd);
    return whole;
}
