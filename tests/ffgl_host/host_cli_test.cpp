/*
 * Runs the ffgl_host command with many argument lists and judges it by its exit status, its output
 * and its error text. The parameter table printed by --info is cut back into rows and compared
 * with the expected names and columns. The remaining tests feed in settings, inputs and output
 * paths, mostly from tables of cases, against pictures written to the fixture's folder. They hold
 * the command to one contract: status 2 for a command line it cannot accept, status 1 for a file
 * or plugin it cannot use, and exactly one line of error text for either.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"

namespace {

// Strips spaces only, not tabs or line ends. For "  ab " the first and last other characters are
// at 2 and 3, which gives a length of 3 - 2 + 1 = 2. A string that is empty or all spaces has no
// such character and yields an empty string, which keeps npos out of substr.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// One line of the table, with each column kept as the text that was printed; nothing is converted
// to a number.
struct ParameterRow {
    std::string name, type, def, range, group, options;
};

// The rows of the parameter table that --info prints, cut at its fixed columns.
std::vector<ParameterRow> parameterRows(const std::string& info) {
    std::vector<ParameterRow> rows;
    std::istringstream lines(info);
    std::string line;
    // Set at the header line and never cleared, so whatever follows the header counts as a row.
    // The table therefore has to come last in the output: a line after it would make the row count
    // wrong and fail the test.
    bool inTable = false;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("  id  name", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        // The last column starts at 76, and substr throws when its start lies beyond the end.
        // Padding to at least 80 keeps short rows valid, while a longer row keeps its full list of
        // options.
        line.resize(std::max<size_t>(line.size(), 80), ' ');
        // Each column ends one character before the next begins: the name takes 6 to 25, position
        // 26 is the gap, and the type starts at 27. A change to the printed widths has to be
        // repeated in these numbers.
        rows.push_back({trimmed(line.substr(6, 20)), trimmed(line.substr(27, 10)), trimmed(line.substr(38, 12)),
                        trimmed(line.substr(51, 12)), trimmed(line.substr(64, 11)), trimmed(line.substr(76))});
    }
    return rows;
}

}  // namespace

class HostCommandLineTest : public HostTest {};

TEST_F(HostCommandLineTest, InfoPrintsThePluginAndItsParameterTable) {
    const ToolRun run = runTool({hostPath(), "--info", sentinexPluginPath()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("SNTX \"Sentinex Lens\" (effect)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FFGL API:    2.1"), std::string::npos);
    EXPECT_NE(run.out.find("Version:     1.0"), std::string::npos);
    EXPECT_NE(run.out.find("Mireline Sentinex v2: CCTV face/body tracking boxes"), std::string::npos);
    EXPECT_NE(run.out.find("About:       Mireline by Tarnwick"), std::string::npos);
    EXPECT_NE(run.out.find("Parameters (44):"), std::string::npos);

    // The order is part of the contract: a name's position is its parameter id, as in 15 for
    // "Padding" or 20 for "Censor Type". Each of the three colours takes four ids in a row,
    // beginning at 32, 36 and 40.
    const std::vector<std::string> names = {
        "Target",         "Detect Size",      "Sensitivity",   "Min Face Size",  "Max Targets",  "Smoothing",
        "Hold",           "Detect Rate",      "Prediction",    "Pixel Snap",     "Style",        "Frame Shape",
        "Shape Fit",      "Corner Round",     "Thickness",     "Padding",        "Box Fill",     "Labels",
        "Label Size",     "Censor",           "Censor Type",   "Censor Amount",  "Background",   "Dim Amount",
        "Lines",          "Line Bundle",      "Line Width",    "Dashed Stream",  "Stream Speed", "Dash Length",
        "Line Opacity",   "Link",             "Face Color",    "Face Color Sat", "Face Color Bri",
        "Face Color Alpha", "Body Color",     "Body Color Sat", "Body Color Bri", "Body Color Alpha",
        "Line Color",     "Line Color Sat",   "Line Color Bri", "Line Color Alpha"};
    const std::vector<ParameterRow> rows = parameterRows(run.out);
    // Fatal, because the loop and the spot checks below index the rows without checking again.
    ASSERT_EQ(rows.size(), names.size()) << run.out;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(rows[i].name, names[i]) << "parameter " << i;

    // Spot checks of what each column carries, read through the ABI.
    EXPECT_EQ(rows[1].type, "option");
    // The default of an option is printed as its label, although the plugin itself stores the
    // index 1.
    EXPECT_EQ(rows[1].def, "720");
    EXPECT_EQ(rows[1].options, "480, 720, 960, 1280");
    EXPECT_EQ(rows[4].type, "integer");
    EXPECT_EQ(rows[4].range, "1..48");
    EXPECT_EQ(rows[9].def, "on");
    EXPECT_EQ(rows[15].range, "-40..120");
    EXPECT_EQ(rows[20].def, "Pixelate");
    EXPECT_EQ(rows[24].def, "Web");
    EXPECT_EQ(rows[0].group, "Detect");
    EXPECT_EQ(rows[19].group, "Censor");
    EXPECT_EQ(rows[43].group, "Colors");
    EXPECT_EQ(rows[43].type, "alpha");
    EXPECT_EQ(rows[32].type, "hue");
}

// One setting the command must refuse, given as the option and its value, together with what the
// error has to mention.
struct RejectedSetting {
    const char* option;
    const char* value;
    std::vector<const char*> message;  // pieces the one-line message must hold
};

TEST_F(HostCommandLineTest, RejectsUnknownNamesAndValuesWithOneLineListingWhatIsAccepted) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    // The cases fail at different stages: an unknown name, an option label that is only the
    // beginning of a real one, a number above its range, a number within range but not whole, a
    // colour with five digits, and a missing "=" or time. In "2:Colour=1" the time is fine, so the
    // error must come from the name behind it.
    const std::vector<RejectedSetting> cases = {
        {"--set", "Foo=1", {"unknown parameter \"Foo\"", "accepted:", "\"Target\"", "\"Line Color Alpha\""}},
        {"--set", "Censor=Inside", {"unknown option \"Inside\" for \"Censor\"", "\"Off\", \"Inside Boxes\", \"Outside Boxes\""}},
        {"--set", "Frame Shape=Blob", {"\"Frame Shape\"", "\"Astroid\""}},
        {"--set", "Thickness=20", {"\"Thickness\"", "0.5..12", "\"20\""}},
        {"--set", "Max Targets=2.5", {"\"Max Targets\"", "whole number", "1..48"}},
        {"--set", "Labels=maybe", {"\"Labels\"", "on or off"}},
        {"--set", "Face Color=#12345", {"\"Face Color\"", "#RRGGBB"}},
        {"--set", "Censor", {"Name=value"}},
        {"--set-at", "soon:Censor=Off", {"SECONDS:Name=value"}},
        {"--set-at", "2:Colour=1", {"unknown parameter \"Colour\""}},
    };
    for (const RejectedSetting& c : cases) {
        const ToolRun run = runTool({hostPath(), sentinexPluginPath(), "-i", picture, "--no-pace", c.option, c.value});
        EXPECT_EQ(run.status, 2) << c.value;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        // The pieces are looked up separately, so the wording between them may change without
        // breaking the test.
        for (const char* piece : c.message)
            EXPECT_NE(run.err.find(piece), std::string::npos) << c.value << ": " << run.err;
    }
}

TEST_F(HostCommandLineTest, AcceptsNamesInAnyCaseAndValuesAtTheEndsOfTheirRanges) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    // Covers lower-case names and labels, upper-case TRUE, the limits -40 and 48, and colours of
    // six as well as eight hex digits. --set-at with time 0 goes through the same naming rules.
    const ToolRun run = runTool({hostPath(), sentinexPluginPath(), "-i", picture, "--no-pace", "--quiet",
                                 "--set", "censor=inside boxes", "--set", "Labels=off", "--set", "Pixel Snap=TRUE",
                                 "--set", "Padding=-40", "--set", "Label Size=0.4", "--set", "Stream Speed=-4",
                                 "--set", "Max Targets=48", "--set", "Face Color Alpha=0.5", "--set",
                                 "Face Color=#FF8800", "--set", "Body Color=#00ff0080", "--set-at",
                                 "0:Style=Corners"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With --quiet a successful run must leave the error stream empty, so even a warning about one
    // of these values fails the test.
    EXPECT_EQ(run.err, "");
}

// One command line that must fail, with its exit status and a part of the message.
struct FailingRun {
    std::vector<std::string> arguments;  // after the host's path
    int status;
    const char* message;
};

TEST_F(HostCommandLineTest, FailsWithOneLineOnMissingOrBrokenInputs) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    // A sequence whose second frame is no picture.
    writePicture("seq_1.png", gradientPicture(32, 16));
    // The file exists under the next number of the sequence but holds plain text, so the run gets
    // past finding the frame and fails on reading it. The same file serves below as a single
    // picture.
    const std::string broken = folder() + "/seq_2.png";
    FILE* f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a picture", f);
    std::fclose(f);
    // A picture cut off in the middle, an empty file and a named pipe.
    const std::string truncated = folder() + "/cut.png", empty = folder() + "/empty.png", fifo = folder() + "/pipe";
    std::vector<unsigned char> bytes;
    {
        FILE* in = std::fopen(picture.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        unsigned char buffer[4096];
        // fread returns 0 at the end of the file, which ends the loop. The last block is usually
        // shorter than the buffer, so only the bytes actually read are appended.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(in);
    }
    // Writes a prefix of the valid picture to each path: half of its bytes for the truncated file,
    // none for the empty one.
    for (const auto& [path, size] : {std::pair<std::string, size_t>{truncated, bytes.size() / 2}, {empty, 0}}) {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, size, out);
        std::fclose(out);
    }
    // Opening a pipe that has no writer blocks the reader, so the command has to look at the file
    // type first; otherwise this case would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string plugin = sentinexPluginPath();
    // Status 1 marks arguments that were understood but name something unusable, status 2 a
    // command line that is wrong in itself. The plugin path is part of each case, since some leave
    // it out or put a picture in its place.
    const std::vector<FailingRun> cases = {
        {{plugin, "-i", folder() + "/seq_%d.png"}, 1, "cannot read frame"},
        {{plugin, "-i", folder() + "/nothere.png"}, 1, "no such file"},
        {{plugin, "-i", folder() + "/nothere_%04d.png"}, 1, "no file matches"},
        {{plugin, "-i", folder() + "/nothere.mp4"}, 1, "no such file"},
        {{plugin, "-i", picture, "--matte", folder() + "/nomatte.png"}, 1, "nomatte.png: no such file"},
        {{plugin, "-i", broken}, 1, "not a picture this tool reads"},
        {{plugin, "-i", truncated}, 1, "the PNG file is truncated"},
        {{plugin, "-i", empty}, 1, "the file is empty"},
        {{plugin, "-i", folder()}, 1, "it is a folder"},
        {{plugin, "-i", "/dev/null"}, 1, "/dev/null: not a regular file"},
        {{plugin, "-i", fifo}, 1, "not a regular file"},
        {{plugin, "-i", picture, "-o", folder() + "/out_%s.png"}, 1, "not a frame number"},
        {{folder() + "/noplugin.so", "-i", picture}, 1, "cannot load the plugin"},
        {{picture, "-i", picture}, 1, "cannot load the plugin"},
        {{"-i", picture}, 2, "no plugin given"},
        {{plugin}, 2, "no input given"},
        {{plugin, "-i", picture, "--size", "big"}, 2, "--size takes WIDTHxHEIGHT"},
        {{plugin, "-i", picture, "--fps", "0"}, 2, "--fps"},
        {{plugin, "-i", picture, "--backdrop", "grey"}, 2, "--backdrop takes none, black or input"},
        {{plugin, "-i", picture, "--frobnicate"}, 2, "unknown option --frobnicate"},
    };
    for (const FailingRun& c : cases) {
        std::vector<std::string> argv = {hostPath()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = runTool(argv);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        // The message must begin with the program's name, so nothing may be printed ahead of it.
        EXPECT_EQ(run.err.rfind("ffgl_host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(HostCommandLineTest, OutputsAreCheckedBeforeAnythingRuns) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    const std::string locked = folder() + "/locked";
    // Mode 0500 lets the owner list and enter the folder but not create files in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    struct OutputCase {
        std::string output;
        std::string message;
    };
    // The numbered pattern must be reported as out_0001.png, so the check is made on the name of
    // the first frame and not on the pattern itself. In the last case a picture stands where a
    // folder is needed.
    std::vector<OutputCase> cases = {
        {folder() + "/missing/out.png", "the folder " + folder() + "/missing does not exist"},
        {folder() + "/missing/out_%04d.png", "missing/out_0001.png: the folder"},
        {folder() + "/missing/out.mp4", "does not exist"},
        {folder(), "it is a folder"},
        {picture + "/out.png", "in.png is not a folder"},
    };
    // Root writes anywhere, so the permission case is for everyone else.
    if (geteuid() != 0)
        cases.push_back({locked + "/out.png", "Permission denied"});
    for (const OutputCase& c : cases) {
        // The probe says when it is instantiated: the one line shows that nothing ran.
        const ToolRun run = runTool({hostPath(), probePluginPath(), "-i", picture, "-o", c.output});
        // Status 1, since the command line itself is well formed and only the destination cannot
        // be used.
        EXPECT_EQ(run.status, 1) << c.output << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("ffgl_host: cannot write "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Permission bits do not hold root back, so a file with mode 0 is unreadable only for other
    // users.
    if (geteuid() != 0) {
        const std::string secret = writePicture("secret.png", gradientPicture(8, 8));
        ASSERT_EQ(chmod(secret.c_str(), 0), 0);
        const ToolRun run = runTool({hostPath(), probePluginPath(), "-i", secret});
        EXPECT_NE(run.err.find("secret.png: Permission denied"), std::string::npos) << run.err;
    }
}
