// The command line as ffgl_host has it: one-line errors, exit status 2 for a bad command line and
// 1 for a run that fails, and no output left behind by either.
#include <gtest/gtest.h>

#include "tests/anonymise_program/program_run.h"

namespace {

// Nothing here creates in.mp4. The next test gives a missing input status 1, so status 2 asks for
// the command line to be refused before the input is opened.
TEST(AnonymiseCommandLine, BadCommandLinesSayWhatIsWrongInOneLine) {
    const TempFolder folder("anonymise_cli");
    const std::string out = folder / "out.mp4";
    const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    // `says` is a piece of the message looked for in stderr. It need not come from the arguments:
    // Censor=Sideways must be answered with the text Inside Boxes.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"-o", out}, "no input"},
        {{"-i", "in.mp4"}, "no output"},
        {{"-i", "in.mp4", "-o", out, "--frobnicate"}, "unknown option --frobnicate"},
        {{"-i", "in.mp4", "-o", out, "--set", "Nonsense=1"}, "Nonsense"},
        {{"-i", "in.mp4", "-o", out, "--set", "Censor=Sideways"}, "Inside Boxes"},
        {{"-i", "in.mp4", "-o", out, "--min-face", "3"}, "--min-face"},
        {{"-i", "in.mp4", "-o", out, "--cover-weak=yes"}, "--cover-weak"},
        {{"-i", "in.mp4", "-o", out, "--quality", "99"}, "--quality"},
        {{"-i", "in.mp4", "-o", out, "--start", "-1"}, "--start"},
        {{"-i", "in.mp4", "-o", out, "--duration", "0"}, "--duration"},
        {{"-i", "in.mp4", "-o", out, "--tracks", folder / "boxes.txt"}, ".csv or a .json"},
        {{"-i", "in.mp4", "-o", folder / "out.unknownformat"}, "cannot tell"},
        {{"-i", "in.mp4", "-o", folder / "frames_%04d.jpg"}, "PNG pattern"},
        {{"-i", "in.mp4", "-o", out, "--codec-option", "preset"}, "KEY=VALUE"},
        {{"-i", photo, "-o", photo}, "replace the input"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runAnonymise(c.args);
        EXPECT_EQ(run.status, 2) << c.args.back();
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Looked at once after all cases, so a file left in the folder by any of them shows.
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// These command lines are well formed, so the failure comes from the run and the status is 1. All
// cases share one output path, and the final check wants no out.mp4 there, not even a partial one.
TEST(AnonymiseCommandLine, AFailedRunSaysWhyAndWritesNothing) {
    const TempFolder folder("anonymise_fail");
    const std::string photoPath = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The second and third cases read a photo, so the encoder's name or option is what fails.
    // nonsense=1 has the KEY=VALUE form that the bare `preset` above lacks, hence status 1 and not
    // 2.
    const std::vector<Case> cases = {
        {{"-i", folder / "missing.mp4", "-o", folder / "out.mp4"}, "missing.mp4"},
        {{"-i", photoPath, "-o", folder / "out.mp4", "--codec", "no-such-encoder"},
         "no-such-encoder"},
        {{"-i", photoPath, "-o", folder / "out.mp4", "--codec-option", "nonsense=1"},
         "nonsense"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runAnonymise(c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(AnonymiseCommandLine, HelpListsTheOptions) {
    // No input is given, which without --help is a bad command line; here the status must be 0 and
    // the text must be on stdout.
    const ToolRun run = runAnonymise({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"-i", "-o", "--set", "--min-face", "--cover-weak", "--tracks", "--start", "--duration",
                               "--quality", "--codec", "--quiet"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
