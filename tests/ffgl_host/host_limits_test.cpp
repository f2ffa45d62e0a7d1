// What the host refuses before it does anything: numbers out of range and text a terminal would obey.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"
#include "tools/common/printable_text.h"

namespace {

// PNG stores its numbers with the most significant byte first. The shifts 24, 16, 8 and 0 take the
// bytes in that order, so 16384, or 0x4000, becomes 00 00 40 00.
void putBigEndian(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// Writes one PNG chunk: length, four-letter type, data and checksum. The length counts the data
// alone, whereas the checksum covers type and data, which is why it starts 4 bytes in, behind the
// length. Empty data is valid and is used for IEND.
void putChunk(std::FILE* file, const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> chunk;
    putBigEndian(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    putBigEndian(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    std::fwrite(chunk.data(), 1, chunk.size(), file);
}

// A whole, valid grey PNG of `side` x `side` black pixels, compressed row by row: a small file that
// decodes to side² bytes (16384: 268 million pixels from well under a megabyte).
bool writeHugeGreyPng(const std::string& path, uint32_t side) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
    std::vector<unsigned char> header;
    // Width and height, both `side`, as the picture is square.
    putBigEndian(header, side);
    putBigEndian(header, side);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    putChunk(file, "IHDR", header);
    // Zeroed members leave the allocator callbacks null, which tells zlib to use its own.
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<unsigned char> row(side + 1, 0);  // filter byte 0, then the pixels
    // The compressed bytes of each round go through a 64 KiB buffer and are gathered in idat, so
    // the picture never exists uncompressed in memory.
    std::vector<unsigned char> compressed(1 << 16), idat;
    // Runs side + 1 times. The first `side` rounds each feed the same black row; the extra one has
    // no input and asks deflate to finish the stream.
    for (uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        // zlib declares next_in without const, but deflate only reads from it, so the shared row
        // stays unchanged from round to round.
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A completely filled buffer means deflate may hold more output, so it is called again.
        // Space left over means it has taken all the input of this round and, in the last one, has
        // ended the stream.
        do {
            z.next_out = compressed.data();
            z.avail_out = static_cast<uInt>(compressed.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // avail_out is what is still free, so the difference is the number of bytes written in
            // this call.
            idat.insert(idat.end(), compressed.data(), compressed.data() + (compressed.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    putChunk(file, "IDAT", idat);
    putChunk(file, "IEND", {});
    // Closing flushes what is still buffered, so a failed write at the end shows up here and in
    // the result.
    return std::fclose(file) == 0;
}

}  // namespace

// Runs the command with the real plugin and gives the tests raw access to files, so that they can
// damage valid ones byte by byte.
class HostLimitsTest : public HostTest {
protected:
    // Puts the host, the plugin and the two fixed options before the arguments of the test. With
    // --quiet set, a line on the error stream is a warning or an error. Tests that need another
    // plugin file call runTool directly.
    ToolRun host(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {hostPath(), sentinexPluginPath(), "--no-pace", "--quiet"});
        return runTool(arguments);
    }

    // A file that cannot be opened gives an empty vector, not an error.
    std::vector<char> readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces whatever the file held before, which lets a test read a file, alter it and write it
    // back under the same path.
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
    // Several values would look valid after a careless conversion. 4294967297 is 2^32 + 1 and
    // would wrap to 1 in 32 bits; the twenty-digit number exceeds 64 bits; 2147483648 is one above
    // the limit. strtol would skip the space in " 5" and stop at the "e" of "1e3". NaN compares
    // false with both limits, so a test for "below or above" alone would let it through.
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
    // The upper limit of the rate, where 1001 is refused above; 0.01 in the run before is the
    // lower one.
    EXPECT_EQ(host({"-i", picture, "--frames", "1", "--fps", "1000", "--size", "16x16"}).status, 0);
}

TEST_F(HostLimitsTest, ABrokenPicturesRawBytesReachTheTerminalEscaped) {
    // A critical chunk of an unknown type whose name is an escape sequence (clear the screen):
    // the decoder's reason quotes the name as it is.
    const std::string path = writePicture("chunk.png", gradientPicture(8, 8));
    std::vector<char> bytes = readBytes(path);
    // The 25 bytes are 4 for the length, 4 for the type, 13 of data and 4 for the checksum, so the
    // new chunk goes in at offset 33, directly behind the header.
    const size_t afterHeader = 8 + 25;  // signature, then the 13-byte IHDR chunk with length, type and CRC
    // Length 0, then ESC [ 2 J as the type, then four bytes in the place of the checksum. PNG
    // marks a critical chunk by a clear bit 5 in the first type byte; ESC is 0x1b, where that bit
    // is clear, so a decoder may not skip the chunk as optional.
    const std::vector<char> chunk = {0, 0, 0, 0, '\x1b', '[', '2', 'J', 0, 0, 0, 0};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk.begin(), chunk.end());
    writeBytes(path, bytes);

    const ToolRun run = host({"-i", path});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // Stops before the last byte, which is the newline that ends the message. Writing the
    // condition as i + 1 < size also keeps an empty message from wrapping around below zero.
    for (size_t i = 0; i + 1 < run.err.size(); ++i)
        EXPECT_GE(static_cast<unsigned char>(run.err[i]), 0x20) << "byte " << i << " of " << run.err;
    // Only the ESC byte is replaced, by the four characters \x1b; the printable rest of the
    // sequence stays readable.
    EXPECT_NE(run.err.find("\\x1b[2J"), std::string::npos) << run.err;
}

TEST_F(HostLimitsTest, APluginCutShortIsRefusedWithItsReasonInsteadOfCrashingTheLoader) {
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    const std::vector<char> whole = readBytes(sentinexPluginPath());
    // From less than an ELF header to well inside the code and data the loader maps.
    const std::vector<size_t> cuts = {10, 63, 100, 1000, 4096, 20000, 65536, 100000, 131072, 200000};
    for (const size_t cut : cuts) {
        // Makes sure that something is really cut off. If the plugin ever became smaller than a
        // cut, the file would be complete and the case would prove nothing.
        ASSERT_LT(cut, whole.size());
        const std::string path = folder() + "/cut_" + std::to_string(cut) + ".so";
        writeBytes(path, std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        // Uses runTool rather than host, because the damaged file has to take the place of the
        // plugin.
        const ToolRun run = runTool({hostPath(), path, "-i", picture, "--no-pace", "--quiet"});
        EXPECT_EQ(run.status, 1) << "cut at " << cut << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("cannot load the plugin"), std::string::npos) << run.err;
        // The 10-byte file is too small for this particular reason to be demanded, so only the
        // general message is checked. 63 bytes is one less than a 64-bit ELF header.
        if (cut >= 63) {
            EXPECT_NE(run.err.find("is cut short"), std::string::npos) << run.err;
        }
    }
    const std::string pipe = folder() + "/pipe.so";
    // A named pipe without a writer would block whoever opens it for reading, so the file type has
    // to be checked before the content.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const ToolRun run = runTool({hostPath(), pipe, "-i", picture, "--no-pace", "--quiet"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
}

TEST_F(HostLimitsTest, APictureOfMorePixelsThanTheLimitIsRefusedFromItsHeaderInLittleMemory) {
    const std::string huge = folder() + "/huge.png";
    ASSERT_TRUE(writeHugeGreyPng(huge, 16384));
    const ToolRun run = host({"-i", huge});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // 16384 x 16384 is 268435456. The command must name the actual size as well as the limit in
    // force when --max-pixels is not given.
    EXPECT_NE(run.err.find("268435456 pixels (16384x16384), more than the 40000000 read at most"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--max-pixels"), std::string::npos) << run.err;
    // The peak is measured in kilobytes, so the bound is 2 GiB.
    EXPECT_LT(run.peakKilobytes, 2L * 1024 * 1024) << "kB at the peak";

    // The limit is the pixel count itself, for pictures and for video frames alike.
    const std::string picture = writePicture("in.png", gradientPicture(32, 16));
    // 32 x 16 is exactly 512 pixels, so a picture at the limit passes and a limit of 511 refuses
    // it.
    EXPECT_EQ(host({"-i", picture, "--max-pixels", "512"}).status, 0);
    const ToolRun over = host({"-i", picture, "--max-pixels", "511"});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("512 pixels (32x16), more than the 511 read at most"), std::string::npos) << over.err;
    const std::string video = folder() + "/clip.mkv";
    // The clip is produced by the command itself, so its frames have the same 512 pixels as the
    // picture.
    ASSERT_EQ(host({"-i", picture, "--frames", "3", "-o", video}).status, 0);
    const ToolRun videoOver = host({"-i", video, "--max-pixels", "511"});
    EXPECT_EQ(videoOver.status, 1);
    EXPECT_NE(videoOver.err.find("its frames have 512 pixels (32x16)"), std::string::npos) << videoOver.err;
    // Zero, a negative number, a word and 1073741825, which is 2^30 + 1, are all wrong as
    // arguments and give status 2, while a picture over a valid limit gives status 1.
    for (const char* bad : {"0", "1073741825", "-5", "lots"})
        EXPECT_EQ(host({"-i", picture, "--max-pixels", bad}).status, 2) << bad;
}

TEST_F(HostLimitsTest, ASequenceWithAGapIsAWarningAndWithStrictAFailure) {
    // Reading stops at 3 because 4 is missing. Frames 5 and 9 are left over, which is where the "2
    // more frames" of the message comes from; the second gap is not reported separately.
    for (int n : {1, 2, 3, 5, 9})
        writePicture("g_" + std::to_string(n) + ".png", gradientPicture(32, 16, n));
    const std::string sequence = folder() + "/g_%d.png";
    const ToolRun run = host({"-i", sequence, "-o", folder() + "/out_%d.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("ffgl_host: warning: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("stops at " + folder() + "/g_3.png but 2 more frames follow after a gap"),
              std::string::npos)
        << run.err;
    const ToolRun strict = host({"-i", sequence, "-o", folder() + "/strict_%d.png", "--strict"});
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_EQ(lineCount(strict.err), 1) << strict.err;
    EXPECT_EQ(strict.err.find("warning"), std::string::npos) << strict.err;
    // The stream is good only if the file could be opened, so this checks that the first output
    // was never created.
    std::ifstream firstOutput(folder() + "/strict_1.png");
    EXPECT_FALSE(firstOutput.good()) << "--strict refuses the sequence before any frame is written";
}

TEST_F(HostLimitsTest, AVideoCutShortIsAWarningAndWithStrictAFailureWithNoOutputLeft) {
    for (int n = 1; n <= 24; ++n)
        writePicture("f_" + std::to_string(n) + ".png", noisePicture(96, 64, static_cast<unsigned>(n)));
    const std::string whole = folder() + "/whole.mkv";
    ASSERT_EQ(host({"-i", folder() + "/f_%d.png", "-o", whole, "--fps", "24"}).status, 0);
    const std::vector<char> bytes = readBytes(whole);
    const std::string cut = folder() + "/cut.mkv";
    // Half of the bytes keeps the start of the file, so it can still be opened as a video but ends
    // early.
    writeBytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));

    // The control run: the uncut video must pass even with --strict, so that the warning below can
    // come only from the cut.
    EXPECT_EQ(host({"-i", whole, "--strict"}).status, 0) << "the whole video reads without a word";
    const ToolRun run = host({"-i", cut, "--fps", "24"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // How many frames survive depends on where the encoder placed them, so the test leaves that
    // number open and checks just the text around it.
    EXPECT_EQ(run.err.rfind("ffgl_host: warning: " + cut + ": it ended after ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" of its 24 frames"), std::string::npos) << run.err;

    const std::string out = folder() + "/out.mkv";
    const ToolRun strict = host({"-i", cut, "--fps", "24", "--strict", "-o", out});
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_EQ(lineCount(strict.err), 1) << strict.err;
    EXPECT_NE(strict.err.find("(--strict)"), std::string::npos) << strict.err;
    // Output may already have been started when the cut is noticed, so a strict run that fails
    // must not leave the file behind.
    std::ifstream output(out);
    EXPECT_FALSE(output.good()) << "no output of a run that failed";
}

TEST_F(HostLimitsTest, AFileTheVideoProbeCannotReadFailsWithOneLineThatSaysWhy) {
    const std::string junk = folder() + "/junk.mp4";
    // A few bytes of text under a video extension, so the file goes to the video probe and not to
    // the picture reader.
    writeBytes(junk, {'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o', '\n'});
    const ToolRun run = host({"-i", junk});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // The message is a fixed prefix followed by what ffprobe reported. That last part is not
    // compared, since its wording is not the command's own.
    EXPECT_EQ(run.err.rfind("ffgl_host: cannot read " + junk + " as a video: ffprobe: ", 0), 0u) << run.err;
}

TEST(PrintableText, KeepsPrintableTextAndUtf8AndEscapesTheRest) {
    // Well-formed characters of two, three and four bytes pass unchanged. Control characters are
    // escaped even when validly encoded: C2 9B is U+009B, a one-character form of ESC [. Malformed
    // input is escaped byte by byte, such as a lead byte with nothing after it, C0 AF as a
    // two-byte form of "/", or ED A0 80 for the surrogate U+D800. The text with a zero byte needs
    // its length of 8 spelled out, as it would otherwise end after "nul".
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
