// The GL state leaks of a run, checked after every plugin call: each kind of leak is reported on
// stderr when first seen, and the calls that leaked are counted.
#pragma once

#include <set>
#include <string>

#include "tools/ffgl_host/gl_state.h"

struct StateReport {
    bool enabled = false;
    long leakyCalls = 0;
    long calls = 0;
    std::set<std::string> seenKinds;
};

// Checks the state after a call; `after` names the call ("frame", "instantiation"), `frame` is
// the 0-based frame or -1.
void checkState(StateReport& report, const char* after, long frame, const ExpectedGlState& expected);

// A leak's kind: its text with numbers (object names, units) left out.
std::string leakKind(const std::string& leak);
