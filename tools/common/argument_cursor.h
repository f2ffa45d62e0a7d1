// Reading a command line one option at a time, the same way in every program: "--name=value" gives
// its value inline, otherwise the value is the next argument; a refused value gets one line,
// "NAME takes WHAT, not "VALUE"".
#pragma once

#include <string>
#include <vector>

struct ArgumentCursor {
    int argc = 0;
    char** argv = nullptr;
    int index = 0;            // of the argument being read; 0 before the first
    std::string name;         // the argument, without an inline value
    std::string inlineValue;  // after '=' in "--name=value"
    bool hasInlineValue = false;
};

ArgumentCursor argumentCursor(int argc, char** argv);

// Moves to the next argument; false past the last.
bool nextArgument(ArgumentCursor& cursor);

// The option's value; false with "NAME needs a value" when there is none.
bool takeValue(ArgumentCursor& cursor, std::string& value, std::string& error);

// A number from `low` to `high`; `what` describes them in the message.
bool takeNumber(ArgumentCursor& cursor, double& value, double low, double high, const std::string& what,
                std::string& error);

// A whole number from 1 to `high`.
bool takeCount(ArgumentCursor& cursor, long& value, long high, std::string& error);

// A whole number from `low` (at least 0) to `high`, for options where 0 means something ("off").
bool takeWholeNumber(ArgumentCursor& cursor, long& value, long low, long high, std::string& error);

// Numbers separated by commas ("0.995,0.997"), each from `low` to `high`; `what` describes them.
bool takeNumberList(ArgumentCursor& cursor, std::vector<double>& values, double low, double high,
                    const std::string& what, std::string& error);

// A size "WIDTHxHEIGHT", each side a whole number from `low` to `high`.
bool takeSize(ArgumentCursor& cursor, int& width, int& height, long low, long high, std::string& error);

// An option that takes no value: false with "NAME takes no value" for "--name=value".
bool takeFlag(const ArgumentCursor& cursor, std::string& error);

// The same readings of a text on its own, also for the fields of the tools' data files.

// A whole number from 1 to `high`; out-of-range text (ERANGE) is refused, never saturated.
bool parseCount(const std::string& text, long high, long& value);

// A whole number from `low` (at least 0) to `high`, refused as parseCount refuses.
bool parseWholeNumber(const std::string& text, long low, long high, long& value);

// A finite number from `low` to `high`, the whole text.
bool parseNumber(const std::string& text, double low, double high, double& value);

// The same for a float, read by strtof: a float written exactly ("%a") reads back bit for bit.
bool parseFloat(const std::string& text, float low, float high, float& value);

// "WIDTHxHEIGHT", each side a whole number from `low` (at least 1) to `high`.
bool parseSize(const std::string& text, long low, long high, int& width, int& height);

// "a whole number from 1 to HIGH", as the messages say it.
std::string countRange(long high);
