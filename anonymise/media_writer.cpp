/*
 * Turns RGBA frames into an encoded video, a picture or numbered PNG files through FFmpeg. open
 * works out the kind of output from the path, opens the encoder, adds the copied streams and
 * writes the header, in that order, since the header describes the streams. After that, writeFrame
 * converts each frame and hands it to sendFrame, which passes the encoder's packets to the same
 * muxer that copyPacket feeds with the input's own packets. finish drains the encoder, writes the
 * trailer and renames the result. Until finish has succeeded, the destructor treats the output as
 * incomplete and deletes it through abandon.
 */
#include "anonymise/media_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "out.d/clip" has no extension, while
    // "out.d/clip.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A slash at position 0 is kept, so "/a.png" gives "/" and not an empty string. A bare "a.png"
    // gives ".".
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the output that no one takes for a finished file.
std::string partialName(const std::string& path) {
    // The same folder keeps the later rename within one directory, and the process id keeps two
    // runs apart: "out/a.mp4" in process 812 is written as "out/.a.mp4.partial-812".
    return folderOf(path) + "/." + baseName(path) + ".partial-" + std::to_string(getpid());
}

bool isYuvLike(const AVPixFmtDescriptor* d) {
    // Three components rule out grey formats, and a null descriptor counts as no match.
    return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && !(d->flags & AV_PIX_FMT_FLAG_PAL) && d->nb_components >= 3;
}

// The encoder's format for the input: the input's own chroma layout and depth when the encoder has
// them, else 4:2:0 8-bit (what players expect), else 4:4:4 when a side is odd.
AVPixelFormat videoFormatFor(const AVCodec* codec, AVPixelFormat input, int width, int height) {
    const AVPixelFormat* list = codec->pix_fmts;
    if (!list)
        return AV_PIX_FMT_YUV420P;
    // Subsampled chroma covers pixels in groups, so an odd side needs full chroma along it.
    // 1919x1080 rejects 4:2:0 and 4:2:2 and accepts 4:4:4; 1920x1081 rejects 4:2:0 but still
    // accepts 4:2:2. Formats with alpha are turned down too.
    auto fits = [&](AVPixelFormat f) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
        if (!d || (d->flags & AV_PIX_FMT_FLAG_ALPHA))
            return false;
        if ((width & 1) && d->log2_chroma_w)
            return false;
        return !((height & 1) && d->log2_chroma_h);
    };
    const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(input);
    if (isYuvLike(in))
        for (const AVPixelFormat* f = list; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
            // Big-endian twins share layout and depth with the format wanted, so they are ruled
            // out by flag. The "yuvj" formats are ruled out by name: they are the full-range twins
            // of the plain ones, and the range is already carried in the encoder's color_range. A
            // 10-bit 4:2:0 input matches only a 10-bit 4:2:0 entry; without one, the loops below
            // choose.
            if (fits(*f) && isYuvLike(d) && d->log2_chroma_w == in->log2_chroma_w &&
                d->log2_chroma_h == in->log2_chroma_h && d->comp[0].depth == in->comp[0].depth &&
                !(d->flags & AV_PIX_FMT_FLAG_BE) && std::strncmp(d->name, "yuvj", 4) != 0)
                return *f;
        }
    for (const AVPixelFormat* f = list; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P && fits(*f))
            return *f;
    for (const AVPixelFormat* f = list; *f != AV_PIX_FMT_NONE; ++f)
        if (fits(*f))
            return *f;
    // When nothing fits the size, the encoder's first format goes forward and avcodec_open2 gives
    // the verdict.
    return list[0];
}

// Deletes a file, or a folder with its contents first because rmdir takes only empty ones. A path
// that cannot be examined counts as gone, so deleting twice is no error. lstat does not follow
// links, so a symbolic link is itself removed and its target stays.
bool removeTree(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    removeTree(path + "/" + name);
            }
            closedir(dir);
        }
        return rmdir(path.c_str()) == 0;
    }
    return std::remove(path.c_str()) == 0;
}

}  // namespace

bool outputKindFor(const std::string& path, MediaWriter::Kind& kind, std::string& error) {
    const std::string ext = lowerExtension(path);
    // This test comes before the extension test, or "f_%04d.png" would pass as a single picture.
    // Any percent sign in the path, a folder's included, asks for a sequence.
    if (path.find('%') != std::string::npos) {
        if (ext != "png") {
            error = "a numbered output must be a PNG pattern such as out/f_%04d.png, not " + path;
            return false;
        }
        kind = MediaWriter::Kind::Sequence;
        return true;
    }
    if (ext == "png" || ext == "jpg" || ext == "jpeg") {
        kind = MediaWriter::Kind::Picture;
        return true;
    }
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    // image2 is FFmpeg's muxer for still images, so a type such as .bmp, which the list above does
    // not accept, is refused here. A sound-only container such as .wav is refused for having no
    // video codec.
    if (!format || std::strcmp(format->name, "image2") == 0 || format->video_codec == AV_CODEC_ID_NONE) {
        error = "cannot tell what to write for " + path + " (use .mp4, .mkv, .mov, .png, .jpg or a .png pattern)";
        return false;
    }
    kind = MediaWriter::Kind::Video;
    return true;
}

MediaWriter::~MediaWriter() {
    // abandon has to run while format still exists, because it closes the file through format->pb
    // and avformat_free_context does not. The calls below accept null, so an open that stopped
    // halfway needs no special care. The streams belong to format and go with it.
    if (!finished)
        abandon();
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
}

int MediaWriter::copiedStreams() const {
    return static_cast<int>(std::count_if(streamMap.begin(), streamMap.end(), [](int s) { return s >= 0; }));
}

// Returning false may leave contexts and a temporary file behind; the destructor clears them. The
// video stream is created before the copied ones, so it has index 0 in the output.
bool MediaWriter::open(const std::string& path, const MediaReader& reader, const EncoderSettings& settings,
                       std::string& error) {
    if (!outputKindFor(path, outputKind, error))
        return false;
    finalPath = path;
    // Only PNG outputs, single or numbered, honour the setting; elsewhere the picture is written
    // over black.
    keepAlpha = settings.keepAlpha && lowerExtension(path) == "png";
    int result = 0;
    if (outputKind == Kind::Sequence) {
        writtenPath = partialName(folderOf(path) + "/sentinex-anonymise-frames");
        if (mkdir(writtenPath.c_str(), 0755) != 0) {
            error = "cannot write into " + folderOf(path) + ": " + std::strerror(errno);
            // The folder was not made here and may belong to something else, so its name is
            // forgotten to keep abandon from deleting it.
            writtenPath.clear();
            return false;
        }
        result = avformat_alloc_output_context2(&format, nullptr, "image2", (writtenPath + "/" + baseName(path)).c_str());
    } else {
        writtenPath = partialName(path);
        // The container is guessed from the requested path because the temporary name ends in
        // ".partial-" and a number, which hides the extension. A picture names image2 outright and
        // passes the temporary name, since that muxer opens its files itself from this URL.
        result = avformat_alloc_output_context2(&format, nullptr, outputKind == Kind::Picture ? "image2" : nullptr,
                                                outputKind == Kind::Picture ? writtenPath.c_str() : path.c_str());
    }
    if (result < 0 || !format) {
        error = "cannot write " + path + ": " + mediaError(result);
        return false;
    }
    if (!openEncoder(reader, settings, error))
        return false;
    if (outputKind == Kind::Video && !addCopiedStreams(reader, error))
        return false;
    // image2 carries AVFMT_NOFILE and opens its own files, so pb stays null for pictures and
    // sequences.
    if (!(format->oformat->flags & AVFMT_NOFILE) &&
        (result = avio_open(&format->pb, writtenPath.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + path + ": " + mediaError(result);
        return false;
    }
    AVDictionary* options = nullptr;
    if (outputKind == Kind::Picture)
        av_dict_set(&options, "update", "1", 0);
    if (outputKind == Kind::Sequence)
        av_dict_set(&options, "start_number", "1", 0);
    // The MP4 family keeps a track's start in movie time units, a millisecond unless told otherwise;
    // units that divide every stream's time base keep copied timestamps exact.
    if (av_opt_find(format->priv_data, "movie_timescale", nullptr, 0, 0)) {
        int64_t units = 1;
        // Builds the least common multiple of the time base denominators. With 90000 and 48000,
        // units goes from 1 to 90000, then gcd 6000 gives 90000 / 6000 * 48000 = 720000. Dividing
        // first keeps the product within 64 bits. A result beyond INT32_MAX becomes 0, which ends
        // the loop and leaves the muxer's own default in place.
        for (unsigned i = 0; i < format->nb_streams && units > 0; ++i) {
            const int64_t den = format->streams[i]->time_base.den;
            units = units / std::gcd(units, den) * den;
            if (units > INT32_MAX)
                units = 0;
        }
        if (units > 0)
            av_dict_set_int(&options, "movie_timescale", units, 0);
    }
    // The muxer may replace the streams' time bases here, so packets are rescaled to the value
    // found in the stream afterwards.
    result = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = "cannot write " + path + ": " + mediaError(result);
        return false;
    }
    headerWritten = true;
    return true;
}

// Opens the encoder, creates the output's video stream from it and allocates the one frame that
// writeFrame reuses. Needs format and finalPath from open.
bool MediaWriter::openEncoder(const MediaReader& reader, const EncoderSettings& settings, std::string& error) {
    const VideoInfo& in = reader.info();
    const AVStream* inStream = reader.container()->streams[reader.videoStreamIndex()];
    const std::string ext = lowerExtension(finalPath);
    const AVCodec* codec = nullptr;
    if (outputKind == Kind::Video) {
        codec = avcodec_find_encoder_by_name(settings.codec.c_str());
        if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
            error = "unknown video encoder \"" + settings.codec + "\" (ffmpeg -encoders lists them)";
            return false;
        }
    } else {
        codec = avcodec_find_encoder(ext == "png" ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
        if (!codec) {
            error = "no " + ext + " encoder in this FFmpeg";
            return false;
        }
    }
    encoder = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!encoder || !frame || !packet) {
        error = "out of memory";
        return false;
    }
    encoder->width = in.width;
    encoder->height = in.height;
    // The encoder counts in the input's time base, so the pts given to writeFrame go in without
    // conversion.
    encoder->time_base = in.timeBase;
    encoder->framerate = in.frameRate;
    encoder->sample_aspect_ratio = inStream->codecpar->sample_aspect_ratio;
    encoder->color_primaries = inStream->codecpar->color_primaries;
    encoder->color_trc = inStream->codecpar->color_trc;
    encoder->colorspace = inStream->codecpar->color_space;
    encoder->color_range = inStream->codecpar->color_range;
    encoder->chroma_sample_location = inStream->codecpar->chroma_location;
    // Zero lets FFmpeg choose the number of threads.
    encoder->thread_count = 0;
    if (codec->id == AV_CODEC_ID_PNG) {
        encoder->pix_fmt = keepAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    } else if (codec->id == AV_CODEC_ID_MJPEG && outputKind != Kind::Video) {
        // JPEG gets full chroma resolution and full range. QSCALE turns on constant quality, and
        // global_quality holds it in lambda units, here for a quantiser of 2.
        encoder->pix_fmt = AV_PIX_FMT_YUVJ444P;
        encoder->color_range = AVCOL_RANGE_JPEG;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = FF_QP2LAMBDA * 2;
    } else {
        encoder->pix_fmt = videoFormatFor(codec, in.pixelFormat, in.width, in.height);
    }
    // crf and preset are set directly on the encoder, while the caller's options are applied later
    // in avcodec_open2 and so win: "crf=23" replaces a quality of 18. Encoders without such an
    // option are left alone.
    if (outputKind == Kind::Video && av_opt_find(encoder->priv_data, "crf", nullptr, 0, 0))
        av_opt_set_int(encoder->priv_data, "crf", settings.quality, 0);
    // libx264's own default spends a fifth of the drawing pass for a few percent of size at the same
    // quality; --codec-option preset=… chooses another.
    if (codec->id == AV_CODEC_ID_H264 && av_opt_find(encoder->priv_data, "preset", nullptr, 0, 0))
        av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    // Containers such as MP4 keep the codec's parameter sets in their header, so the encoder must
    // place them in its extradata. The flag has to be set before the encoder opens.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    for (const std::string& option : settings.options) {
        // Only the first equals sign splits, so "x264-params=keyint=30" gives the key
        // "x264-params" and the value "keyint=30".
        const size_t eq = option.find('=');
        av_dict_set(&options, option.substr(0, eq).c_str(), option.substr(eq + 1).c_str(), 0);
    }
    int result = avcodec_open2(encoder, codec, &options);
    // avcodec_open2 removes the entries it used. Whatever remains was not recognised, and the
    // first leftover is named, so a mistyped option stops the run instead of being ignored.
    if (result >= 0 && av_dict_count(options) > 0) {
        error = std::string("the encoder ") + codec->name + " has no option \"" + av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)->key + "\"";
        av_dict_free(&options);
        return false;
    }
    av_dict_free(&options);
    if (result < 0) {
        error = std::string("cannot open the encoder ") + codec->name + " for " + std::to_string(in.width) + "x" +
                std::to_string(in.height) + ": " + mediaError(result);
        return false;
    }
    videoOut = avformat_new_stream(format, nullptr);
    // The parameters are copied after opening because the extradata exists only from then on.
    if (!videoOut || avcodec_parameters_from_context(videoOut->codecpar, encoder) < 0) {
        error = "out of memory";
        return false;
    }
    videoOut->time_base = encoder->time_base;
    videoOut->avg_frame_rate = in.frameRate;
    if (outputKind == Kind::Video) {
        av_dict_copy(&videoOut->metadata, inStream->metadata, 0);
        size_t size = 0;
        // The rotation is carried as side data, copied into memory that the new stream owns.
        if (const uint8_t* matrix = av_stream_get_side_data(inStream, AV_PKT_DATA_DISPLAYMATRIX, &size))
            if (uint8_t* copy = av_stream_new_side_data(videoOut, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::memcpy(copy, matrix, size);
    }
    // av_frame_get_buffer sizes its planes from these three fields, so they come first.
    frame->format = encoder->pix_fmt;
    frame->width = in.width;
    frame->height = in.height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return false;
    }
    return true;
}

// Fills streamMap and inputTimeBases, which copyPacket depends on. Pictures and sequences skip
// this call, so their map stays empty and copyPacket drops what it is given.
bool MediaWriter::addCopiedStreams(const MediaReader& reader, std::string& error) {
    const AVFormatContext* input = reader.container();
    streamMap.assign(input->nb_streams, -1);
    inputTimeBases.assign(input->nb_streams, AVRational{1, 1});
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        // Other pictures (a second video, cover art) are not copied: they were never censored.
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        // Zero means that the container cannot hold the codec. A negative answer means that FFmpeg
        // does not know, and the stream is let through.
        if (avformat_query_codec(format->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
            error = finalPath + " cannot hold the input's " + avcodec_get_name(in->codecpar->codec_id) +
                    (type == AVMEDIA_TYPE_AUDIO ? " sound" : " subtitles") + " unchanged (write a .mkv instead)";
            return false;
        }
        AVStream* out = avformat_new_stream(format, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        // The tag is the input container's code for the codec; zero lets the output's muxer choose
        // its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->disposition = in->disposition;
        av_dict_copy(&out->metadata, in->metadata, 0);
        streamMap[i] = out->index;
        inputTimeBases[i] = in->time_base;
    }
    return true;
}

// Gives the encoder one frame, or null to drain it, and writes every packet that is ready. An
// encoder may hold frames back, so one call can yield no packet or several.
bool MediaWriter::sendFrame(AVFrame* f, std::string& error) {
    int result = avcodec_send_frame(encoder, f);
    if (result < 0) {
        error = "cannot encode " + finalPath + ": " + mediaError(result);
        return false;
    }
    while ((result = avcodec_receive_packet(encoder, packet)) >= 0) {
        // Packets can leave in a different order from the frames, so the duration is looked up by
        // pts. This must precede the rescaling below, which changes the pts that serves as the
        // key. The entry is erased once used, keeping the map to frames still inside the encoder.
        const auto known = durations.find(packet->pts);
        if (known != durations.end()) {
            packet->duration = known->second;
            durations.erase(known);
        }
        packet->stream_index = videoOut->index;
        av_packet_rescale_ts(packet, encoder->time_base, videoOut->time_base);
        // The muxer takes over the packet's reference and leaves it blank, ready for the next
        // receive.
        result = av_interleaved_write_frame(format, packet);
        if (result < 0) {
            error = "cannot write " + finalPath + ": " + mediaError(result);
            return false;
        }
    }
    // EAGAIN means that the encoder wants another frame and EOF that it is fully drained; both are
    // normal ends of the loop.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        error = "cannot encode " + finalPath + ": " + mediaError(result);
        return false;
    }
    return true;
}

// The buffer must hold width * height * 4 bytes at the size taken from the reader.
bool MediaWriter::writeFrame(const uint8_t* rgba, int64_t pts, int64_t duration, std::string& error) {
    const int w = encoder->width, h = encoder->height;
    // A single picture gets the last frame: only that one is encoded.
    if (outputKind == Kind::Picture && !finishing) {
        lastPicture.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
        lastPts = pts;
        return true;
    }
    const int stride = w * 4;
    const uint8_t* source = rgba;
    // PNG stores colour that is not multiplied by alpha, so the multiplication is undone in a
    // copy. With alpha 128 and colour 64, (64 * 255 + 64) / 128 = 128; adding a / 2 rounds to
    // nearest. Alpha 0 has no colour to recover and gives 0 without dividing, and min holds a
    // colour larger than its alpha at 255.
    if (keepAlpha) {
        unpremultiplied.assign(rgba, rgba + static_cast<size_t>(stride) * h);
        for (size_t i = 0; i < unpremultiplied.size(); i += 4) {
            const int a = unpremultiplied[i + 3];
            for (int c = 0; c < 3; ++c)
                unpremultiplied[i + c] =
                    a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (unpremultiplied[i + c] * 255 + a / 2) / a));
        }
        source = unpremultiplied.data();
    }
    // Premultiplied colour with its alpha left out is the picture laid over black.
    const AVPixelFormat sourceFormat = keepAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB0;
    // Returns the same converter while the sizes and formats stay the same, so it is built once
    // for a run.
    converter = sws_getCachedContext(converter, w, h, sourceFormat, w, h, encoder->pix_fmt,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    // The encoder may still hold a reference to the previous frame's buffer. This call gives the
    // frame a fresh one in that case, so that writing does not alter a picture waiting to be
    // encoded.
    if (!converter || av_frame_make_writable(frame) < 0) {
        error = "cannot convert a frame for " + finalPath;
        return false;
    }
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The source is marked full range, and the matrix is the one the encoder's colorspace names.
    // Left at swscale's default matrix, colours would shift in a video labelled BT.709. If the
    // converter offers no such details, it is used as built.
    if (sws_getColorspaceDetails(converter, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0)
        sws_setColorspaceDetails(converter, inverse, 1, sws_getCoefficients(encoder->colorspace),
                                 encoder->color_range == AVCOL_RANGE_JPEG ? 1 : dstRange, brightness, contrast,
                                 saturation);
    // Starting at the last row with a negative stride flips the picture without a copy. At 4x3 the
    // stride is 16, so the rows are read from bytes 32, 16 and 0.
    const uint8_t* planes[4] = {source + static_cast<size_t>(h - 1) * stride, nullptr, nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    sws_scale(converter, planes, strides, 0, h, frame->data, frame->linesize);
    frame->pts = pts;
    frame->pkt_duration = duration;
    // sendFrame collects this when the packet with the same pts comes out.
    durations[frame->pts] = duration;
    return sendFrame(frame, error);
}

bool MediaWriter::copyPacket(const AVPacket* in, std::string& error) {
    if (in->stream_index < 0 || in->stream_index >= static_cast<int>(streamMap.size()) || streamMap[in->stream_index] < 0)
        return true;
    // The clone shares the data but has its own fields, so the caller's packet keeps its index and
    // timestamps.
    AVPacket* copy = av_packet_clone(in);
    if (!copy) {
        error = "out of memory";
        return false;
    }
    const AVRational from = inputTimeBases[in->stream_index];
    copy->stream_index = streamMap[in->stream_index];
    av_packet_rescale_ts(copy, from, format->streams[copy->stream_index]->time_base);
    // The byte position referred to the input file, so it is marked unknown.
    copy->pos = -1;
    const int result = av_interleaved_write_frame(format, copy);
    av_packet_free(&copy);
    if (result < 0) {
        error = "cannot write " + finalPath + ": " + mediaError(result);
        return false;
    }
    return true;
}

// finished is set last, so any return of false before it leaves the temporary output to the
// destructor.
bool MediaWriter::finish(std::string& error) {
    if (!headerWritten) {
        error = "nothing was written to " + finalPath;
        return false;
    }
    if (outputKind == Kind::Picture) {
        finishing = true;
        if (lastPicture.empty() || !writeFrame(lastPicture.data(), lastPts, 1, error)) {
            // writeFrame leaves its own message; an empty one here means that no frame was ever
            // kept.
            if (error.empty())
                error = "no frame to write to " + finalPath;
            return false;
        }
    }
    // Frames the encoder still holds must reach the muxer before the trailer closes the output.
    if (!sendFrame(nullptr, error))
        return false;
    int result = av_write_trailer(format);
    if (result < 0) {
        error = "cannot complete " + finalPath + ": " + mediaError(result);
        return false;
    }
    // Closing writes out the last buffered bytes, so a full disk can first show here, before the
    // file gets its final name.
    if (format->pb && (result = avio_closep(&format->pb)) < 0) {
        error = "cannot complete " + finalPath + ": " + mediaError(result);
        return false;
    }
    if (outputKind == Kind::Sequence) {
        // The names are gathered before any rename, so the folder does not change while it is
        // being read. Sorting puts f_0001.png in place before f_0002.png. The pattern was expanded
        // by the muxer, so the files keep their names and change only folder.
        std::vector<std::string> names;
        if (DIR* dir = opendir(writtenPath.c_str())) {
            while (const dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (std::rename((writtenPath + "/" + name).c_str(), (folderOf(finalPath) + "/" + name).c_str()) != 0) {
                error = "cannot name " + folderOf(finalPath) + "/" + name + ": " + std::strerror(errno);
                return false;
            }
        rmdir(writtenPath.c_str());
    } else if (std::rename(writtenPath.c_str(), finalPath.c_str()) != 0) {
        error = "cannot name " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    finished = true;
    return true;
}

void MediaWriter::abandon() {
    // The file is closed before it is deleted, and avio_closep resets pb to null. With the path
    // cleared as well, a second call, such as the destructor's after an explicit one, does
    // nothing.
    if (format && format->pb)
        avio_closep(&format->pb);
    if (!writtenPath.empty())
        removeTree(writtenPath);
    writtenPath.clear();
}
