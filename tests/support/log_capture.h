// Collects the messages the plugin sends to the host log while it lives.
#pragma once

#include <string>
#include <vector>

#include "ffgl/ffgl_log.h"

struct LogCapture {
    LogCapture() {
        messages().clear();
        ffgl::setLogCallback([](const char* message) { messages().push_back(message); });
    }
    ~LogCapture() { ffgl::setLogCallback(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The host calls back on the thread that logs; every test logs from its own thread.
    static std::vector<std::string>& messages() {
        static std::vector<std::string> list;
        return list;
    }
};
