/*
 * Walks the command line once and fills an AnonymiseOptions, starting from the defaults in its
 * initialisers, so an option left out keeps its default. Each recognised name either sets a flag
 * or has the cursor helpers take its value, and the first malformed argument ends the parse with a
 * message in the error string. Whether input and output were given is checked only after the walk,
 * because options may come in any order. Effect settings and encoder options are collected as text
 * in the order given; their names are not checked here.
 */
#include "anonymise/anonymise_options.h"

#include <cmath>

#include "tools/common/argument_cursor.h"

// One string, joined from adjacent literals. The defaults it states (20 pixels, quality 18,
// libx264, 30 frames per second) are typed in by hand and repeat the initialisers of
// AnonymiseOptions, so change both together. The extern declaration in the header is what makes
// this const visible to other sources.
const char* const anonymiseUsage =
    "usage: sentinex-anonymise -i INPUT -o OUTPUT [options]\n"
    "Covers every face of a recorded video, picture or picture sequence. Faces are looked for in every\n"
    "frame, tracked over the whole clip (before and after each detection, never across a cut) and\n"
    "censored with the Sentinex Lens effect's own drawing; sound and subtitles are copied unchanged.\n"
    "\n"
    "  -i, --input PATH        a video (anything FFmpeg's libraries read), a picture (PNG, JPEG…) or a\n"
    "                          numbered picture sequence as a printf pattern (frames/f_%04d.png); a\n"
    "                          JPEG whose EXIF block says to turn it (a phone's portrait) is searched\n"
    "                          and written turned, upright as viewers show it\n"
    "  -o, --output PATH       a video (.mp4 .mkv .mov …), a picture (.png keeps transparency, .jpg) or\n"
    "                          a PNG sequence pattern (out/f_%04d.png); written under a temporary name\n"
    "                          and renamed only once it is complete\n"
    "  --set \"Name=value\"      repeatable: a parameter of the effect, as in ffgl_host (\"Censor Type=Black\n"
    "                          Bar\", \"Frame Shape=Ellipse\", \"Face Color=#FF8800\"); applied over the\n"
    "                          anonymising look (\"Censor\" \"Inside Boxes\", \"Censor Type\" \"Gaussian\",\n"
    "                          \"Censor Amount\" 1, no outlines, labels or lines)\n"
    "  --min-face PX           smallest face side looked for, in pixels (default 20)\n"
    "  --cover-weak            also cover weak tracks whose detections look like texture rather than\n"
    "                          a face: more boxes on walls and clothes, fewer weakly found faces missed\n"
    "  --tracks FILE           also write every frame's boxes: FILE.csv or FILE.json, per frame and\n"
    "                          track the id, the box and whether it was detected or filled in\n"
    "  --start SECONDS         begin at this time of the input (a segment; see the README for joining)\n"
    "  --duration SECONDS      write this much of the input\n"
    "  --quality N             constant quality of the video encoder, 0 (lossless with libx264) to 51;\n"
    "                          default 18\n"
    "  --codec NAME            video encoder (default libx264); any encoder of FFmpeg's libraries, e.g.\n"
    "                          libx265, libvpx-vp9, ffv1\n"
    "  --codec-option KEY=VAL  repeatable: an encoder option, e.g. preset=slow (libx264 runs at preset\n"
    "                          veryfast unless told otherwise), tune=film\n"
    "  --fps N                 frame rate of a picture sequence input (default 30)\n"
    "  --quiet                 no progress bar and no summary line\n"
    "  -h, --help              this text\n"
    "\n"
    "Exit status: 0 success, 1 failure (one line on stderr; no output file is left), 2 bad command\n"
    "line.\n";

// The options are written as they are met, so after a false return they hold whatever was read
// before the bad argument and should not be used.
bool parseAnonymiseOptions(int argc, char** argv, AnonymiseOptions& o, std::string& error) {
    // There is no step expression: nextArgument both advances the cursor and ends the loop. The
    // helpers below work on the same cursor.
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& arg = c.name;
        double number = 0.0;
        std::string v;
        if (arg == "-h" || arg == "--help") {
            // The walk goes on after a help request, so a malformed argument later in the line
            // still makes the parse fail.
            o.help = true;
        } else if (arg == "-i" || arg == "--input") {
            if (!takeValue(c, o.input, error))
                return false;
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue(c, o.output, error))
                return false;
        } else if (arg == "--set") {
            if (!takeValue(c, v, error))
                return false;
            // Appended, not replaced: the order matters, since readAnonymiseLook applies the
            // settings one after another and a later one wins over an earlier one for the same
            // parameter.
            o.settings.push_back(v);
        } else if (arg == "--min-face") {
            if (!takeNumber(c, number, 8.0, 100000.0, "a face size of at least 8 pixels", error))
                return false;
            // Read as a double and narrowed here, because the field is a float. Given twice, the
            // last value stands.
            o.minFace = static_cast<float>(number);
        } else if (arg == "--cover-weak") {
            if (!takeFlag(c, error))
                return false;
            o.coverWeak = true;
        } else if (arg == "--tracks") {
            if (!takeValue(c, o.tracksFile, error))
                return false;
        } else if (arg == "--start") {
            if (!takeNumber(c, o.start, 0.0, 1e9, "a time of 0 seconds or more", error))
                return false;
        } else if (arg == "--duration") {
            // The lower bound refuses zero and negative lengths, which keeps the default of -1
            // free to mean "to the end": it cannot be typed in.
            if (!takeNumber(c, o.duration, 1e-6, 1e9, "a time above 0 seconds", error))
                return false;
        } else if (arg == "--quality") {
            // The value is read as a double, so the range alone would let 18.5 through; comparing
            // it with its floor (18) refuses it.
            if (!takeNumber(c, number, 0.0, 63.0, "a whole number from 0 to 63", error) || number != std::floor(number)) {
                // Two failures meet here. A refusal by takeNumber may already have its own
                // message, which is kept; a fraction within the range has none yet and gets this
                // one.
                if (error.empty())
                    error = "--quality takes a whole number from 0 to 63";
                return false;
            }
            o.quality = static_cast<int>(number);
        } else if (arg == "--codec") {
            if (!takeValue(c, o.codec, error))
                return false;
        } else if (arg == "--codec-option") {
            if (!takeValue(c, v, error))
                return false;
            // The search comes first for a reason: an empty value has no '=' and is refused before
            // front() is called, which would be undefined on an empty string. "preset=slow" and
            // "preset=" pass; "preset" and "=slow" do not.
            if (v.find('=') == std::string::npos || v.front() == '=') {
                error = "--codec-option takes KEY=VALUE, not \"" + v + "\"";
                return false;
            }
            o.codecOptions.push_back(v);
        } else if (arg == "--fps") {
            if (!takeNumber(c, o.sequenceFps, 0.001, 1000.0, "a frame rate above 0", error))
                return false;
        } else if (arg == "--quiet") {
            if (!takeFlag(c, error))
                return false;
            o.quiet = true;
        } else {
            // The empty test guards arg[0]. "--foo" is reported as an unknown option, while a bare
            // "clip.mp4" gets the hint that paths go after -i and -o.
            error = !arg.empty() && arg[0] == '-' ? "unknown option " + arg + " (see --help)"
                                                  : "unexpected argument \"" + arg + "\" (input and output go after -i and -o)";
            return false;
        }
    }
    // Help needs neither input nor output, so this return has to come before the two checks below.
    if (o.help)
        return true;
    if (o.input.empty()) {
        error = "no input given (-i VIDEO, PICTURE or PATTERN; see --help)";
        return false;
    }
    if (o.output.empty()) {
        error = "no output given (-o VIDEO, PICTURE or PATTERN; see --help)";
        return false;
    }
    return true;
}
