/*
 * Runs a child to its end while gathering its output, then turns a failure into one line taken
 * from its error text. The output must be drained before waiting, since a child blocked on a full
 * pipe would not exit.
 */
#include "tools/ffgl_host/subprocess.h"

bool runAndCapture(const std::vector<std::string>& argv, std::string& output, std::string& error) {
    Subprocess child;
    // Its complaint becomes part of our one line instead of lines of its own.
    if (!child.start(argv, Subprocess::Pipe::FromChild, error, true))
        return false;
    output.clear();
    char buffer[4096];
    size_t n;
    while ((n = child.readFully(buffer, sizeof buffer)) > 0) {
        output.append(buffer, n);
        // A short read already means the end of the output.
        if (n < sizeof buffer)
            break;
    }
    if (!child.finish()) {
        // The error text is complete here because finish() has joined its reader.
        const std::string why = firstErrorLine(child.errorText());
        error = argv[0] + (why.empty() ? " failed" : ": " + why);
        return false;
    }
    return true;
}

std::string firstErrorLine(const std::string& errorText) {
    size_t start = 0;
    while (start < errorText.size()) {
        size_t end = errorText.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = errorText.size();
        std::string line = errorText.substr(start, end - start);
        // ffmpeg names the part that speaks: "[matroska,webm @ 0x55d0c8a1e900] File ended prematurely".
        const size_t at = line.find(" @ 0x");
        if (!line.empty() && line[0] == '[' && at != std::string::npos && line.find("] ", at) != std::string::npos)
            line.erase(0, line.find("] ", at) + 2);
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
        // For "\r\n" the next round sees an empty line, which the check for text skips.
        start = end + 1;
    }
    return {};
}
