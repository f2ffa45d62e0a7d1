/*
 * Walks argv with a cursor that the caller advances through nextArgument, then hands to the take
 * function that suits the option. Those that read a value fetch its text through takeValue, pass
 * it to the matching parse function and, on refusal, build one line from the option's name and the
 * refused text. The parse functions know nothing of the cursor, so they also serve text from
 * elsewhere. takeValue may consume a second argument, so it must run once per option, before the
 * next nextArgument.
 */
#include "tools/common/argument_cursor.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

ArgumentCursor argumentCursor(int argc, char** argv) {
    ArgumentCursor cursor;
    cursor.argc = argc;
    cursor.argv = argv;
    return cursor;
}

// The index is raised before it is tested, so the first call skips argv[0], the program's name.
bool nextArgument(ArgumentCursor& c) {
    if (++c.index >= c.argc)
        return false;
    c.name = c.argv[c.index];
    c.inlineValue.clear();
    c.hasInlineValue = false;
    // Only text longer than "--" is split, and at the first '=': "--a=b=c" gives the name "--a"
    // and the value "b=c", while "-o=x" stays whole.
    if (c.name.size() > 2 && c.name.compare(0, 2, "--") == 0) {
        const size_t eq = c.name.find('=');
        if (eq != std::string::npos) {
            c.inlineValue = c.name.substr(eq + 1);
            c.name.resize(eq);
            c.hasInlineValue = true;
        }
    }
    return true;
}

bool takeValue(ArgumentCursor& c, std::string& value, std::string& error) {
    if (c.hasInlineValue) {
        value = c.inlineValue;
        return true;
    }
    if (c.index + 1 >= c.argc) {
        error = c.name + " needs a value";
        return false;
    }
    // The following argument is taken whatever it looks like, even with leading dashes. Moving the
    // index keeps nextArgument from reading it again as an option, and the name stays the option's
    // for later messages.
    value = c.argv[++c.index];
    return true;
}

bool takeNumber(ArgumentCursor& c, double& value, double low, double high, const std::string& what,
                std::string& error) {
    std::string text;
    if (!takeValue(c, text, error))
        return false;
    if (!parseNumber(text, low, high, value)) {
        error = c.name + " takes " + what + ", not \"" + text + "\"";
        return false;
    }
    return true;
}

bool takeNumberList(ArgumentCursor& c, std::vector<double>& values, double low, double high, const std::string& what,
                    std::string& error) {
    std::string text;
    if (!takeValue(c, text, error))
        return false;
    values.clear();
    bool ok = true;
    for (size_t start = 0; ok;) {
        const size_t comma = text.find(',', start);
        double value = 0.0;
        // For "0.995,0.997" the first comma is at 5, so the second field starts at 6. With no
        // further comma the length is huge and substr stops at the end of the text. An empty
        // field, as in "1,,2", is refused by parseNumber.
        ok = parseNumber(text.substr(start, comma - start), low, high, value);
        values.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!ok) {
        error = c.name + " takes " + what + ", separated by commas, not \"" + text + "\"";
        return false;
    }
    return true;
}

bool takeCount(ArgumentCursor& c, long& value, long high, std::string& error) {
    std::string text;
    if (!takeValue(c, text, error))
        return false;
    if (!parseCount(text, high, value)) {
        error = c.name + " takes " + countRange(high) + ", not \"" + text + "\"";
        return false;
    }
    return true;
}

bool takeWholeNumber(ArgumentCursor& c, long& value, long low, long high, std::string& error) {
    std::string text;
    if (!takeValue(c, text, error))
        return false;
    if (!parseWholeNumber(text, low, high, value)) {
        error = c.name + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + text + "\"";
        return false;
    }
    return true;
}

bool takeSize(ArgumentCursor& c, int& width, int& height, long low, long high, std::string& error) {
    std::string text;
    if (!takeValue(c, text, error))
        return false;
    if (!parseSize(text, low, high, width, height)) {
        error = c.name + " takes WIDTHxHEIGHT (e.g. 1280x720, each side from " + std::to_string(low) + " to " +
                std::to_string(high) + "), not \"" + text + "\"";
        return false;
    }
    return true;
}

// Without this check "--name=value" would pass for the bare flag and its value would be dropped
// unseen.
bool takeFlag(const ArgumentCursor& c, std::string& error) {
    if (c.hasInlineValue) {
        error = c.name + " takes no value";
        return false;
    }
    return true;
}

bool parseCount(const std::string& text, long high, long& value) { return parseWholeNumber(text, 1, high, value); }

bool parseWholeNumber(const std::string& text, long low, long high, long& value) {
    // strtoll would skip leading blanks and accept a sign; asking for a digit first refuses " 5",
    // "+5" and "-5".
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    // strtoll sets errno only on failure, so an older ERANGE would otherwise refuse a good number.
    // The range is tested as long long, before the cast to a long that may be narrower.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end != '\0' || v < low || v > high)
        return false;
    value = static_cast<long>(v);
    return true;
}

namespace {

template <typename Number>
bool parseFinite(const std::string& text, Number low, Number high, Number& value,
                 Number (*convert)(const char*, char**)) {
    char* end = nullptr;
    value = convert(text.c_str(), &end);
    // Empty text needs its own test, since the converter stops at once on the terminator and would
    // pass as 0. isfinite refuses "nan", "inf" and overflow. `value` is written even when the text
    // is refused.
    return !text.empty() && end && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

bool parseNumber(const std::string& text, double low, double high, double& value) {
    return parseFinite(text, low, high, value, std::strtod);
}

bool parseFloat(const std::string& text, float low, float high, float& value) {
    return parseFinite(text, low, high, value, std::strtof);
}

bool parseSize(const std::string& text, long low, long high, int& width, int& height) {
    // The split is at the first x: "1280x720" gives 1280 and 720, while "1x2x3" leaves "2x3",
    // which parseCount refuses. `high` must fit an int for the casts below.
    const size_t x = text.find_first_of("xX");
    long w = 0, h = 0;
    if (x == std::string::npos || !parseCount(text.substr(0, x), high, w) || !parseCount(text.substr(x + 1), high, h) ||
        w < low || h < low)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::string countRange(long high) { return "a whole number from 1 to " + std::to_string(high); }
