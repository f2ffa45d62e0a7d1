// File names with a frame number: a printf pattern such as "frames/shot_%04d.png". Only one
// integer conversion (flags 0 or -, a width) and "%%" are accepted, so a user's pattern can never
// act as a format string.
#pragma once

#include <string>

struct NamePattern {
    std::string prefix;
    std::string suffix;
    int width = 0;
    bool zeroPad = false;
    bool leftAlign = false;
};

// True when `text` holds exactly one integer conversion; `pattern` then describes it. `error`
// explains a pattern that holds a conversion other than one integer.
bool parseNamePattern(const std::string& text, NamePattern& pattern, std::string& error);

std::string formatName(const NamePattern& pattern, long number);
