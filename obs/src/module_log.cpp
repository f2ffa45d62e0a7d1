/*
 * Puts the bracketed plugin name before the caller's format string and hands the arguments to
 * blogva.
 */
#include "module_log.h"

#include <cstdarg>
#include <string>

void moduleLog(int level, const char* format, ...) {
    const std::string prefixed = std::string("[" OBS_PLUGIN_NAME "] ") + format;
    va_list arguments;
    va_start(arguments, format);
    blogva(level, prefixed.c_str(), arguments);
    va_end(arguments);
}
