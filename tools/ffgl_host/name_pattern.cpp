/*
 * Splits a file name around its one frame number and later builds names from the pieces.
 * parseNamePattern fills a NamePattern, and formatName joins prefix, padded number and suffix by
 * hand, so the user's text never reaches printf.
 */
#include "tools/ffgl_host/name_pattern.h"

#include <cctype>
#include <string>

// False with an empty error means a plain name without a number; false with a message means a
// malformed pattern. In both cases the caller's pattern is left untouched.
bool parseNamePattern(const std::string& text, NamePattern& pattern, std::string& error) {
    NamePattern p;
    int conversions = 0;
    std::string* part = &p.prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        for (; j < text.size() && (text[j] == '0' || text[j] == '-'); ++j)
            (text[j] == '0' ? p.zeroPad : p.leftAlign) = true;
        int width = 0;
        // Stopping at 100 keeps the width from overflowing; such a width is then rejected below.
        for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && width < 100; ++j)
            width = width * 10 + (text[j] - '0');
        if (j >= text.size() || (text[j] != 'd' && text[j] != 'i' && text[j] != 'u') || width >= 100) {
            error = "\"" + text + "\" holds a % that is not a frame number (use %d, %04d or %%)";
            return false;
        }
        p.width = width;
        ++conversions;
        // Text after the number goes to the suffix: "a_%04d.png" gives "a_", width 4 with zero
        // padding, and ".png".
        part = &p.suffix;
        i = j;
    }
    if (conversions > 1) {
        error = "\"" + text + "\" holds more than one frame number";
        return false;
    }
    error.clear();
    if (conversions == 1)
        pattern = p;
    return conversions == 1;
}

std::string formatName(const NamePattern& pattern, long number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    const std::string sign = number < 0 ? "-" : "";
    std::string field = sign + digits;
    const size_t width = static_cast<size_t>(pattern.width);
    if (field.size() < width) {
        const size_t pad = width - field.size();
        // Left alignment wins over zero padding, as in printf. Zeros go after the sign, so -7 at
        // width 4 becomes "-007"; a number wider than the field is kept whole.
        if (pattern.leftAlign)
            field += std::string(pad, ' ');
        else if (pattern.zeroPad)
            field = sign + std::string(pad, '0') + digits;
        else
            field = std::string(pad, ' ') + field;
    }
    return pattern.prefix + field + pattern.suffix;
}
