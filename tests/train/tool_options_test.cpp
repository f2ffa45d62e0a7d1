// The trainer's and the evaluator's command lines: a value they cannot use is refused with status 2
// and one line naming the option, never read as far as it goes or as 0 (a run of hours on a typo).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ffgl_host/tool_run.h"

namespace {

// One command line that must be refused, with the program's path as its first element.
struct Case {
    std::vector<std::string> argv;
    // Text that must occur somewhere in the error output. It may be just part of the line, so most
    // cases leave out the program name.
    const char* says;
};

// Runs each command line and checks status, line count and message. Counting exactly one newline
// also catches a usage text or a second error printed after the first. The checks do not stop at a
// failure, so one run reports all wrong cases.
void expectRefused(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.argv);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace

// The values cover different ways of going wrong: a number with a tail (12ab would read as 12, 1e5
// as 1), one too large for 64 bits, one below the option's minimum, a percentage given as a rate,
// an empty list item, and nan and inf, which common float parsers accept. The last two cases are a
// flag given a value and an option left without one.
TEST(TrainerOptions, BadValuesAreRefused) {
    const std::string train = TRAIN_CASCADE_PATH;
    expectRefused({
        {{train, "--out", "c.bin", "--seed", "12ab"}, "train_cascade: --seed takes a whole number from 1"},
        {{train, "--out", "c.bin", "--seed", "-1"}, "--seed takes a whole number"},
        {{train, "--out", "c.bin", "--positives", "1e5"}, "--positives takes a whole number"},
        {{train, "--out", "c.bin", "--threads", "0"}, "--threads takes a whole number from 1"},
        {{train, "--out", "c.bin", "--tests", "99999999999999999999"}, "--tests takes a whole number"},
        {{train, "--out", "c.bin", "--early-tests", "-2"}, "--early-tests takes a whole number from 0"},
        {{train, "--out", "c.bin", "--tpr", "0.99x"}, "--tpr takes a rate from 0 to 1, not \"0.99x\""},
        {{train, "--out", "c.bin", "--tpr", "99.5"}, "--tpr takes a rate from 0 to 1"},
        {{train, "--out", "c.bin", "--early-tpr", "0.99,,0.995"}, "--early-tpr takes rates from 0 to 1, separated by commas"},
        {{train, "--out", "c.bin", "--early-tpr", "0.99;0.995"}, "--early-tpr takes rates"},
        {{train, "--out", "c.bin", "--mining-budget", "lots"}, "--mining-budget takes"},
        {{train, "--out", "c.bin", "--glasses", "1.5"}, "--glasses takes a share from 0 to 1"},
        {{train, "--out", "c.bin", "--context-shift", "nan"}, "--context-shift takes"},
        {{train, "--finalise", "in.bin", "--out", "c.bin", "--shift", "inf"}, "--shift takes a number"},
        {{train, "--out", "c.bin", "--resume=yes"}, "--resume takes no value"},
        {{train, "--out", "c.bin", "--stages"}, "--stages needs a value"},
    });
}

#if defined(EVAL_CASCADE_PATH)
// Built only when the build supplies the evaluator's path. Units are refused too, as 15% and 20deg
// would otherwise read as 15 and 20, and 0x10 as 0. For lists, a word in the middle, an empty text
// and a trailing comma must each fail the whole option.
TEST(EvaluatorOptions, BadValuesAreRefused) {
    const std::string eval = EVAL_CASCADE_PATH;
    expectRefused({
        {{eval, "--set", "s", "--min-face", "15%"}, "eval_cascade: --min-face takes a share"},
        {{eval, "--set", "s", "--min-face", "2"}, "--min-face takes a share"},
        {{eval, "--generate", "g", "--seed", "0x10"}, "--seed takes a whole number from 1"},
        {{eval, "--set", "s", "--calibrate", "--shifts", "-2,zero,2"}, "--shifts takes numbers, separated by commas"},
        {{eval, "--set", "s", "--calibrate", "--scales", ""}, "--scales takes numbers"},
        {{eval, "--set", "s", "--face-finding", "--thresholds", "1,2,"}, "--thresholds takes scores"},
        {{eval, "--set", "s", "--face-finding", "--tilt", "20deg"}, "--tilt takes degrees"},
        {{eval, "--set", "s", "--face-finding", "--tilted-stride", "-0.1"}, "--tilted-stride takes"},
        {{eval, "--set", "s", "--face-finding", "--threads", "four"}, "--threads takes a whole number from 1"},
        {{eval, "--set", "s", "--trees=1"}, "--trees takes no value"},
        {{eval, "--set"}, "--set needs a value"},
    });
}
#endif
