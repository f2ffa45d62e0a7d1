#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "ffgl/reader/windows_error.h"

std::string windowsErrorText(unsigned long code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // Some texts name their file as an insert ("%1 is not a valid Win32 application"); callers put
    // the path in front of the text.
    for (size_t at; (at = message.find("%1")) != std::string::npos;)
        message.replace(at, 2, "the file");
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}
