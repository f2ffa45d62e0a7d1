/*
 * Copies text while keeping printable ASCII and well-formed UTF-8 characters, and writes other
 * bytes as hex escapes. The loop decides at each position, and printableSequence decodes a
 * multi-byte character to say how many bytes may pass. A sequence that fails costs one escaped
 * byte, and the scan resumes at the next.
 */
#include "tools/common/printable_text.h"

#include <cstdio>

namespace {

void escape(std::string& out, unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    out += buffer;
}

// Length of the well-formed UTF-8 sequence of a printable character at `at`, or 0.
size_t printableSequence(const std::string& s, size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    size_t length = 0;
    unsigned long code = 0;
    // Leads c0 and c1 could start only overlong forms, and those above f4 only codes beyond
    // Unicode. Bytes 80 to bf continue a character and cannot start one.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, code = lead & 0x1f;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, code = lead & 0x0f;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > s.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        // For c3 a9 the lead leaves 3, and 3 * 64 + 0x29 gives 0xe9.
        code = (code << 6) | (next & 0x3f);
    }
    // Indexed by length; the first two entries are fillers. e0 80 80 decodes to 0, below 0x800,
    // and is refused.
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls (some terminals obey them).
    if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        (code >= 0x80 && code <= 0x9f))
        return 0;
    return length;
}

}  // namespace

std::string printableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? printableSequence(text, i) : 0) {
            out.append(text, i, n);
            i += n;
        } else {
            // Newlines and tabs land here too, so a message of several lines comes out as one.
            escape(out, c);
            ++i;
        }
    }
    return out;
}
