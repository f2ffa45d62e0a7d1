/*
 * Splits a line into fields by stream extraction and words the message for a line that cannot be
 * read.
 */
#include "data_line.h"

#include <sstream>

#include "tools/common/printable_text.h"

namespace {

constexpr size_t kShownLine = 80;  // bytes of a refused line in its message

}  // namespace

std::vector<std::string> lineFields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

std::string unreadLine(const std::string& path, long number, const std::string& line) {
    // Cut before printableText, so the limit counts raw bytes: a line of 81 bytes becomes its
    // first 80 and "...".
    const std::string shown = line.size() > kShownLine ? line.substr(0, kShownLine) + "..." : line;
    return path + " line " + std::to_string(number) + ": cannot read \"" + printableText(shown) + "\"";
}
