// What the host refuses before it does anything: numbers out of range and text a terminal would obey.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"
#include "tools/common/printable_text.h"

class HostLimitsTest : public HostTest {
protected:
    ToolRun host(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {hostPath(), sentinexPluginPath(), "--no-pace", "--quiet"});
        return runTool(arguments);
    }

    std::vector<char> readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeBytes(const std::string& path, const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

struct RefusedOption {
    const char* option;
    const char* value;
    const char* message;
};

TEST_F(HostLimitsTest, NumericOptionsOutOfRangeAreRefusedNotWrappedOrSaturated) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    const std::vector<RefusedOption> cases = {
        {"--frames", "99999999999999999999", "--frames takes a whole number from 1 to 2147483647"},
        {"--frames", "2147483648", "--frames takes a whole number from 1 to 2147483647"},
        {"--frames", "-1", "--frames takes"},
        {"--frames", "0", "--frames takes"},
        {"--frames", "1e3", "--frames takes"},
        {"--frames", " 5", "--frames takes"},
        {"--png-every", "4294967297", "--png-every takes a whole number from 1 to 2147483647"},
        {"--fps", "1e-300", "--fps takes a rate from 0.01 to 1000"},
        {"--fps", "nan", "--fps takes"},
        {"--fps", "inf", "--fps takes"},
        {"--fps", "-30", "--fps takes"},
        {"--fps", "1001", "--fps takes"},
        {"--size", "99999999999999999999x10", "--size takes"},
        {"--size", "16385x16", "--size takes"},
    };
    for (const RefusedOption& c : cases) {
        const ToolRun run = host({"-i", picture, c.option, c.value});
        EXPECT_EQ(run.status, 2) << c.option << " " << c.value << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The ends of the ranges are taken.
    EXPECT_EQ(host({"-i", picture, "--frames", "2", "--fps", "0.01", "--png-every", "2147483647"}).status, 0);
    EXPECT_EQ(host({"-i", picture, "--frames", "1", "--fps", "1000", "--size", "16x16"}).status, 0);
}

TEST_F(HostLimitsTest, ABrokenPicturesRawBytesReachTheTerminalEscaped) {
    // A critical chunk of an unknown type whose name is an escape sequence (clear the screen):
    // the decoder's reason quotes the name as it is.
    const std::string path = writePicture("chunk.png", gradientPicture(8, 8));
    std::vector<char> bytes = readBytes(path);
    const size_t afterHeader = 8 + 25;  // signature, then the 13-byte IHDR chunk with length, type and CRC
    const std::vector<char> chunk = {0, 0, 0, 0, '\x1b', '[', '2', 'J', 0, 0, 0, 0};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk.begin(), chunk.end());
    writeBytes(path, bytes);

    const ToolRun run = host({"-i", path});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    for (size_t i = 0; i + 1 < run.err.size(); ++i)
        EXPECT_GE(static_cast<unsigned char>(run.err[i]), 0x20) << "byte " << i << " of " << run.err;
    EXPECT_NE(run.err.find("\\x1b[2J"), std::string::npos) << run.err;
}

TEST_F(HostLimitsTest, APluginCutShortIsRefusedWithItsReasonInsteadOfCrashingTheLoader) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    const std::vector<char> whole = readBytes(sentinexPluginPath());
    // From less than an ELF header to well inside the code and data the loader maps.
    const std::vector<size_t> cuts = {10, 63, 100, 1000, 4096, 20000, 65536, 100000, 131072, 200000};
    for (const size_t cut : cuts) {
        ASSERT_LT(cut, whole.size());
        const std::string path = folder() + "/cut_" + std::to_string(cut) + ".so";
        writeBytes(path, std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const ToolRun run = runTool({hostPath(), path, "-i", picture, "--no-pace", "--quiet"});
        EXPECT_EQ(run.status, 1) << "cut at " << cut << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("cannot load the plugin"), std::string::npos) << run.err;
        if (cut >= 63) {
            EXPECT_NE(run.err.find("is cut short"), std::string::npos) << run.err;
        }
    }
    const std::string pipe = folder() + "/pipe.so";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const ToolRun run = runTool({hostPath(), pipe, "-i", picture, "--no-pace", "--quiet"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
}

TEST(PrintableText, KeepsPrintableTextAndUtf8AndEscapesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text: 100%", "plain text: 100%"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line\nbreak\r\t", "line\\x0abreak\\x0d\\x09"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"lone \xc3", "lone \\xc3"},
        {"C1 \xc2\x9b", "C1 \\xc2\\x9b"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"8-bit CSI \x9b", "8-bit CSI \\x9b"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(printableText(in), out);
}
