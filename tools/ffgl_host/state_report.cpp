/*
 * Each check compares the GL state with the expected one, counts the call if it leaked, and prints
 * the leaks whose kind is not yet in the report's set.
 */
#include "tools/ffgl_host/state_report.h"

#include <cctype>
#include <cstdio>
#include <vector>

std::string leakKind(const std::string& leak) {
    std::string kind;
    // A run of digits becomes one '#', so "texture 12" and "texture 7" share the kind "texture #".
    for (char c : leak)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            kind += c;
        else if (kind.empty() || kind.back() != '#')
            kind += '#';
    return kind;
}

void checkState(StateReport& report, const char* after, long frame, const ExpectedGlState& expected) {
    if (!report.enabled)
        return;
    ++report.calls;
    const std::vector<std::string> leaks = findStateLeaks(expected);
    if (leaks.empty())
        return;
    ++report.leakyCalls;
    std::string fresh;
    for (const std::string& leak : leaks)
        if (report.seenKinds.insert(leakKind(leak)).second)
            fresh += (fresh.empty() ? "" : "; ") + leak;
    if (fresh.empty())
        return;
    std::string where = after;
    // Frames are printed from 1, and a negative frame adds no number.
    if (frame >= 0)
        where += " " + std::to_string(frame + 1);
    std::fprintf(stderr, "ffgl_host: GL state after %s: %s\n", where.c_str(), fresh.c_str());
}
