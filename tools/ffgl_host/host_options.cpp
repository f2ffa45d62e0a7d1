/*
 * Turns the command line into a HostOptions and holds the help text that describes it. The parser
 * walks the arguments once, matching each name in an if chain and letting the cursor helpers fetch
 * and range-check values; the first bad argument ends it with a reason in `error`. Rules that
 * involve several options are applied after the loop, so the order of the arguments does not
 * matter to them. Parameter settings, timed settings and paths are stored as typed, without
 * checking their contents here.
 */
#include "tools/ffgl_host/host_options.h"

#include "tools/common/argument_cursor.h"

// The ranges and defaults in this text are typed by hand and not built from the constants below,
// so a changed limit or a new option has to be entered here as well.
const char* const kHostUsage =
    "usage: ffgl_host [options] PLUGIN.so\n"
    "Loads an FFGL 2.x plugin and runs it headless (OpenGL 4.1 core, Mesa) over pictures or video.\n"
    "\n"
    "  --info                  print the plugin's information and parameter table, then exit\n"
    "  -i, --input PATH        a picture (PNG, JPEG…), a numbered picture sequence as a printf\n"
    "                          pattern (frames/f_%04d.png, numbering starting at 0..4) or a video\n"
    "                          (anything the ffmpeg program reads); a JPEG is turned as its EXIF\n"
    "                          block says (a phone's portrait comes in upright)\n"
    "  --matte PATH            a grey picture, sequence or video whose first channel becomes the\n"
    "                          input's alpha (replacing any alpha of the input)\n"
    "  -o, --output PATH       repeatable: a PNG sequence pattern (out/f_%04d.png, numbered from 1),\n"
    "                          a single PNG (gets the last frame) or a video (.mp4 .mkv .mov: H.264;\n"
    "                          other extensions: ffmpeg's default for them)\n"
    "  --png-every K           write only every K-th frame to PNG sequences (default 1)\n"
    "  --backdrop MODE         none (default: PNG keeps alpha, video over black), black, or input\n"
    "                          (the output laid over the input picture, as a layer over its clip)\n"
    "  --size WxH              output size, each side up to 16384 (default: the input's size)\n"
    "  --fps N                 clip frame rate, 0.01 to 1000 (default 30): pacing, clip time, --set-at,\n"
    "                          video rate\n"
    "  --frames N              run N frames (up to 2147483647), cycling through a shorter input\n"
    "  --no-pace               run as fast as possible instead of in real time\n"
    "  --hold S                hold the first frame for at least S seconds (default 1; 0: no hold)\n"
    "                          before anything is written, then until the output stops changing\n"
    "                          (two frames alike, at most S + 4 s): see \"The first frame\" below\n"
    "  --progress              show the progress bar even when stderr is not a terminal\n"
    "  --quiet                 no progress bar and no summary line\n"
    "  --set \"Name=value\"      repeatable: set a parameter before the first frame. Numbers,\n"
    "                          booleans (on/off/true/false/yes/no/1/0), option names\n"
    "                          (\"Censor=Inside Boxes\"), colour components by their full names\n"
    "                          (\"Face Color Alpha=0.5\") or a whole colour on its hue parameter\n"
    "                          (\"Face Color=#FF8800\", \"#RRGGBBAA\" sets alpha too)\n"
    "  --set-at \"S:Name=value\" repeatable: set a parameter when the clip time reaches S seconds\n"
    "  --pad-texture           allocate the input texture larger than the picture (next power of two\n"
    "                          above each side), so Width < HardwareWidth\n"
    "  --check-state           check the GL state the plugin hands back after every call\n"
    "  --max-pixels N          refuse input pictures and video frames of more than N pixels, before\n"
    "                          decoding them (default 40000000: 8K video, most photographs)\n"
    "  --strict                check as --check-state does and exit with status 3 when anything leaked;\n"
    "                          an input that ends early or a sequence with a gap fails the run\n"
    "                          (without --strict: a warning)\n"
    "  -h, --help              this text\n"
    "\n"
    "The first frame: an effect may answer later than the frame it is given (Sentinex Lens finds\n"
    "faces on a worker thread and shows them a few frames on), and FFGL gives a host no way to ask\n"
    "whether it has. So the host runs the first input frame through the plugin again and again at\n"
    "clip time 0, writing nothing, for at least --hold seconds of real time and 10 frames, then\n"
    "until two frames in a row come out the same (at most 4 s more); the last of them is frame 1.\n"
    "A single picture thus comes out with what the effect found in it, and a video's first frames\n"
    "carry what the effect found in its first; the clip goes on in real time from there.\n"
    "\n"
    "Exit status: 0 success, 1 failure (one line on stderr), 2 bad command line, 3 GL state leaked\n"
    "(--strict).\n";

namespace {

// Bounds of the numeric options: beyond them a run would misbehave rather than do what was asked
// (frame counts wrap, a rate near zero makes clip times overflow).
constexpr long kMaxCount = 2147483647;
// The same bounds are spelled out in the --fps phrase in the parser and in the help text; change
// all of them together.
constexpr double kMinFps = 0.01, kMaxFps = 1000.0;
// 32768 × 32768 is 1073741824, which still fits a long of 32 bits.
constexpr long kMaxPixelsLimit = 32768L * 32768L;  // the largest texture any GL driver offers

}  // namespace

// Returns false with `error` filled in at the first problem, by which time `o` may already hold
// the options read before it, so the caller should not use it then. An option given twice keeps
// its last value, except for outputs and the two kinds of settings, which collect in command-line
// order.
bool parseHostOptions(int argc, char** argv, HostOptions& o, std::string& error) {
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& arg = c.name;
        std::string v;
        long n = 0;
        // Parsing goes on after the help flag, so an unknown option later on the line still fails.
        // Only the checks for a missing plugin or input are skipped.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--info") {
            if (!takeFlag(c, error))
                return false;
            o.info = true;
        } else if (arg == "-i" || arg == "--input") {
            if (!takeValue(c, o.input, error))
                return false;
        } else if (arg == "--matte") {
            if (!takeValue(c, o.matte, error))
                return false;
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue(c, v, error))
                return false;
            // Each -o adds an output. None is required: the checks after the loop do not ask for
            // one.
            o.outputs.push_back(v);
        } else if (arg == "--png-every") {
            if (!takeCount(c, n, kMaxCount, error))
                return false;
            // kMaxCount is the largest 32-bit int, so the narrowing loses nothing.
            o.pngEvery = static_cast<int>(n);
        } else if (arg == "--backdrop") {
            if (!takeValue(c, v, error))
                return false;
            if (v == "none")
                o.backdrop = Backdrop::None;
            else if (v == "black")
                o.backdrop = Backdrop::Black;
            else if (v == "input")
                o.backdrop = Backdrop::Input;
            else {
                // The word has to match exactly; "Black" with a capital is refused with this
                // message.
                error = "--backdrop takes none, black or input, not \"" + v + "\"";
                return false;
            }
            // Set for any accepted mode, so an explicit "none" can be told apart from an option
            // that was left out, although both give the same mode.
            o.backdropGiven = true;
        } else if (arg == "--size") {
            // One range covers both sides: 16384x1 lies within the limits, while 16385x1 does not.
            if (!takeSize(c, o.width, o.height, 1, 16384, error))
                return false;
        } else if (arg == "--fps") {
            // The phrase names the accepted range in words and has to agree with the two constants
            // beside it.
            if (!takeNumber(c, o.fps, kMinFps, kMaxFps, "a rate from 0.01 to 1000 frames per second", error))
                return false;
        } else if (arg == "--frames") {
            // Shares its upper limit with --png-every, so frame numbers stay within a 32-bit int.
            if (!takeCount(c, o.frames, kMaxCount, error))
                return false;
        } else if (arg == "--max-pixels") {
            // Read into a long first and widened afterwards, because the option itself is stored
            // unsigned. The limit stops at 1073741824 pixels.
            if (!takeCount(c, n, kMaxPixelsLimit, error))
                return false;
            o.maxPixels = static_cast<uint64_t>(n);
        } else if (arg == "--no-pace") {
            if (!takeFlag(c, error))
                return false;
            // The one flag that switches something off; the other flags set their field to true.
            o.pace = false;
        } else if (arg == "--hold") {
            // Zero is accepted and means no hold. The upper limit of 600 seconds appears here but
            // not in the help text.
            if (!takeNumber(c, o.hold, 0.0, 600.0, "seconds from 0 to 600", error))
                return false;
        } else if (arg == "--progress") {
            if (!takeFlag(c, error))
                return false;
            // Stored independently of --quiet: giving both sets both fields, and the parser does
            // not choose between them.
            o.progress = true;
        } else if (arg == "--quiet") {
            if (!takeFlag(c, error))
                return false;
            o.quiet = true;
        } else if (arg == "--set") {
            if (!takeValue(c, v, error))
                return false;
            // Kept as the raw "Name=value" text. Repeats are not merged, so setting the same name
            // twice leaves two entries, in order.
            o.settings.push_back(v);
        } else if (arg == "--set-at") {
            if (!takeValue(c, v, error))
                return false;
            // Kept in a list of its own as raw "S:Name=value" text; entries stay in the order
            // given and are not sorted by time.
            o.timedSettings.push_back(v);
        } else if (arg == "--pad-texture") {
            if (!takeFlag(c, error))
                return false;
            o.padTexture = true;
        } else if (arg == "--check-state") {
            if (!takeFlag(c, error))
                return false;
            o.checkState = true;
        } else if (arg == "--strict") {
            if (!takeFlag(c, error))
                return false;
            o.strict = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else if (o.plugin.empty()) {
            // The first argument that is not an option is the plugin, wherever it stands among the
            // options. An empty argument leaves the field empty, so a later one can still fill it.
            o.plugin = arg;
        } else {
            // Naming both helps to spot a path with an unquoted space, which the shell splits into
            // two arguments.
            error = "more than one plugin given: " + o.plugin + " and " + arg;
            return false;
        }
    }
    // Help has to work on its own, so it returns before anything else is required.
    if (o.help)
        return true;
    if (o.plugin.empty()) {
        error = "no plugin given (usage: ffgl_host [options] PLUGIN.so; see --help)";
        return false;
    }
    // --info needs a plugin but no input, which is why the plugin check comes first and applies to
    // both cases.
    if (!o.info && o.input.empty()) {
        error = "no input given (-i PICTURE, PATTERN or VIDEO; or --info)";
        return false;
    }
    // Strict mode fails on leaks, so it needs the check that finds them. Done after the loop, this
    // holds wherever --strict stands on the line.
    if (o.strict && !o.checkState)
        o.checkState = true;
    return true;
}
