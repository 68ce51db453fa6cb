// resultro-capture's video files read back through FFmpeg's own decoders:
// frame count, rate and size, the music's length against the WAV file,
// lossless frames against the PNG frames, and captures cut short by a signal.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/script.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(RESULTRO_BIN_DIR) + "/resultro-capture";

struct Media {
    bool opened = false;
    int frames = 0;
    int width = 0, height = 0;
    AVRational rate{0, 1};
    AVRational declared_rate{0, 1}; // as the container states it, before any guess
    int64_t audio_decoded = 0;      // sample frames the decoder gave
    int64_t audio_declared = 0;     // the audio stream's length as the container states it
    int audio_rate = 0;
    int audio_channels = 0;
    int64_t audio_bytes = 0;               // of every audio packet
    int64_t audio_bit_rate = 0;            // as the container states it
    std::string caption_language;          // the subtitle track's tag
    int errors = 0;                        // packets the demuxer or a decoder refused
    std::vector<int> key_frames;           // the video packets marked as key frames
    int b_frames = 0;                      // the video stream's reordering depth
    std::vector<std::vector<uint8_t>> rgb; // every picture as packed RGB, when asked
    std::vector<int> lit;                  // each picture's pixels that are not black, when asked
    struct Text {
        double start, end; // seconds
        std::string text;
    };
    std::vector<Text> captions, chapters; // a chapter's text is its title
    std::string title, artist, comment;
};

// A YUV picture as RGB through the colour matrix it is tagged with.
void yuv_to_rgb(const AVFrame *f, std::vector<uint8_t> *out) {
    SwsContext *sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                     f->width, f->height, AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    int matrix = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    sws_setColorspaceDetails(sws, sws_getCoefficients(matrix), f->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t *planes[1] = {out->data()};
    int strides[1] = {f->width * 3};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(sws);
}

// Packs a decoded picture as RGB, 3 bytes a pixel. The RGB layouts are
// unpacked by hand, so that a lossless frame is compared untouched.
void to_rgb(const AVFrame *f, std::vector<uint8_t> *out) {
    out->resize(static_cast<size_t>(f->width) * f->height * 3);
    if (f->format != AV_PIX_FMT_RGB24 && f->format != AV_PIX_FMT_BGR0 &&
        f->format != AV_PIX_FMT_GBRP)
        return yuv_to_rgb(f, out);
    uint8_t *o = out->data();
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x, o += 3) {
            switch (f->format) {
            case AV_PIX_FMT_RGB24: {
                const uint8_t *p = f->data[0] + y * f->linesize[0] + 3 * x;
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
                break;
            }
            case AV_PIX_FMT_BGR0: {
                const uint8_t *p = f->data[0] + y * f->linesize[0] + 4 * x;
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
                break;
            }
            case AV_PIX_FMT_GBRP:
                o[0] = f->data[2][y * f->linesize[2] + x];
                o[1] = f->data[0][y * f->linesize[0] + x];
                o[2] = f->data[1][y * f->linesize[1] + x];
                break;
            }
        }
    }
}

// Peak signal to noise ratio of b against a, in dB.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * log10(255.0 * 255.0 * a.size() / sum);
}

int lit_pixels(const std::vector<uint8_t> &rgb) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    return n;
}

// A caption packet's text: mov_text has a two-byte length in front.
std::string caption_text(const AVCodecParameters *par, const AVPacket *p) {
    const char *data = reinterpret_cast<const char *>(p->data);
    if (par->codec_id == AV_CODEC_ID_MOV_TEXT)
        return p->size >= 2 ? std::string(data + 2, (p->data[0] << 8 | p->data[1])) : "";
    return std::string(data, p->size);
}

// Keeps every picture, or with keep_only >= 0 that one alone; with
// count_lit, only how many pixels of each are not black.
Media read_media(const fs::path &path, bool keep_pictures, int keep_only = -1,
                 bool count_lit = false) {
    Media m;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return m;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            m.declared_rate = in->streams[i]->avg_frame_rate;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return m;
    }
    m.opened = true;
    if (AVDictionaryEntry *t = av_dict_get(in->metadata, "title", nullptr, 0)) m.title = t->value;
    if (AVDictionaryEntry *t = av_dict_get(in->metadata, "artist", nullptr, 0)) m.artist = t->value;
    if (AVDictionaryEntry *t = av_dict_get(in->metadata, "comment", nullptr, 0))
        m.comment = t->value;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter *c = in->chapters[i];
        AVDictionaryEntry *t = av_dict_get(c->metadata, "title", nullptr, 0);
        m.chapters.push_back(
            {c->start * av_q2d(c->time_base), c->end * av_q2d(c->time_base), t ? t->value : ""});
    }
    std::vector<AVCodecContext *> decoders(in->nb_streams, nullptr);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *st = in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (type == AVMEDIA_TYPE_SUBTITLE)
            if (AVDictionaryEntry *t = av_dict_get(st->metadata, "language", nullptr, 0))
                m.caption_language = t->value;
        // Captions and chapters are read elsewhere.
        if (!codec || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)) continue;
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], st->codecpar);
        avcodec_open2(decoders[i], codec, nullptr);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m.width = st->codecpar->width;
            m.height = st->codecpar->height;
            m.rate = st->avg_frame_rate;
            m.b_frames = st->codecpar->video_delay;
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m.audio_rate = st->codecpar->sample_rate;
            m.audio_channels = st->codecpar->ch_layout.nb_channels;
            m.audio_bit_rate = st->codecpar->bit_rate;
            if (st->duration != AV_NOPTS_VALUE)
                m.audio_declared =
                    av_rescale_q(st->duration, st->time_base, AVRational{1, m.audio_rate});
        }
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto drain = [&](unsigned i) {
        for (;;) {
            int got = avcodec_receive_frame(decoders[i], frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
            if (got < 0) {
                ++m.errors;
                break;
            }
            if (decoders[i]->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (count_lit) {
                    std::vector<uint8_t> rgb;
                    to_rgb(frame, &rgb);
                    m.lit.push_back(lit_pixels(rgb));
                } else if (keep_pictures || m.frames == keep_only) {
                    m.rgb.emplace_back();
                    to_rgb(frame, &m.rgb.back());
                }
                ++m.frames;
            } else {
                m.audio_decoded += frame->nb_samples;
            }
        }
    };
    int err, video_packets = 0;
    while ((err = av_read_frame(in, packet)) >= 0) {
        unsigned i = static_cast<unsigned>(packet->stream_index);
        const AVCodecParameters *par = in->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            const double tb = av_q2d(in->streams[i]->time_base);
            std::string text = caption_text(par, packet);
            // mov_text marks the end of a caption with an empty one.
            if (!text.empty())
                m.captions.push_back(
                    {packet->pts * tb, (packet->pts + packet->duration) * tb, text});
        } else if (i < decoders.size() && decoders[i]) {
            if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (packet->flags & AV_PKT_FLAG_KEY) m.key_frames.push_back(video_packets);
                ++video_packets;
            } else {
                m.audio_bytes += packet->size;
            }
            if (avcodec_send_packet(decoders[i], packet) >= 0)
                drain(i);
            else
                ++m.errors;
        }
        av_packet_unref(packet);
    }
    if (err != AVERROR_EOF) ++m.errors;
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (!decoders[i]) continue;
        avcodec_send_packet(decoders[i], nullptr);
        drain(i);
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&in);
    return m;
}

// Sample frames in a WAV file, by its header.
int64_t wav_samples(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[44] = {};
    f.read(reinterpret_cast<char *>(h), 44);
    if (!f) return -1;
    return (h[40] | h[41] << 8 | h[42] << 16 | static_cast<int64_t>(h[43]) << 24) / 4;
}

int count_files(const fs::path &dir, const std::string &ending) {
    int n = 0;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            ++n;
    }
    return n;
}

struct ToolRun {
    int status = -1; // the exit code, or 128 + the signal that ended it
    std::string err, out;
};

// Runs the tool from the source folder (where data/ is). With a signal,
// sends it once ready() holds, while the capture is still running.
// With a file size limit, writes past it fail as on a full disk.
// With a memory limit, the address space is that small.
ToolRun run_tool(const std::vector<std::string> &args, const fs::path &err_file, int signal = 0,
                 const std::function<bool()> &ready = nullptr, rlim_t file_limit = 0,
                 int poll_ms = 20, rlim_t memory_limit = 0) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(tool.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        std::string out_file = err_file.string() + ".out";
        int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out_fd, 1);
        if (chdir(RESULTRO_SOURCE_DIR) != 0) _exit(99);
        if (file_limit) {
            std::signal(SIGXFSZ, SIG_IGN); // a failed write instead
            rlimit limit{file_limit, file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (memory_limit) {
            rlimit limit{memory_limit, memory_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(tool.c_str(), argv.data());
        _exit(98);
    }
    ToolRun r;
    if (signal) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ready() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
        kill(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream f(err_file);
    r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    std::ifstream o(err_file.string() + ".out");
    r.out.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
    return r;
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("resultro-video-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    ToolRun run(const std::vector<std::string> &args) { return run_tool(args, dir / "stderr"); }
    fs::path dir;
};

struct FormatCase {
    const char *file;
    const char *options; // space-separated
    int width, height;
    bool exact_decode; // the decoder gives the samples exactly (no encoder padding)
    double min_psnr;   // of a decoded frame against its PNG frame, in dB
    int audio_rate;
};

// Failures name the case, not its bytes.
void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.file << ' ' << c.options;
}

class EachFormat : public Capture, public ::testing::WithParamInterface<FormatCase> {};

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// 1.3 s at 25 fps: 33 frames, and 33 * 44100 / 25 = 58212 sample frames
// (63360 at 48 kHz), which no audio encoder's frame size divides. A frame
// in the middle looks like its PNG frame: right colours, right place.
TEST_P(EachFormat, HoldsTheFramesAndTheMusicOfTheWav) {
    const FormatCase &c = GetParam();
    std::vector<std::string> args = {"--quiet",
                                     "--fps",
                                     "25",
                                     "--from",
                                     "20",
                                     "--seconds",
                                     "1.3",
                                     "--video",
                                     (dir / c.file).string(),
                                     "--wav",
                                     (dir / "music.wav").string(),
                                     "--out",
                                     (dir / "png").string()};
    for (const auto &o : split(c.options)) args.push_back(o);
    ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(wav_samples(dir / "music.wav"), 58212);

    Media m = read_media(dir / c.file, false, 16);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.frames, 33);
    Media png = read_media(dir / "png" / "frame_000516.png", true);
    ASSERT_EQ(m.rgb.size(), 1u);
    ASSERT_EQ(png.rgb.size(), 1u);
    EXPECT_GE(psnr(png.rgb[0], m.rgb[0]), c.min_psnr);
    EXPECT_EQ(m.rate.num, 25);
    EXPECT_EQ(m.rate.den, 1);
    // Stated by the file itself (Matroska's frame duration), not guessed.
    EXPECT_EQ(av_cmp_q(m.declared_rate, AVRational{25, 1}), 0)
        << m.declared_rate.num << "/" << m.declared_rate.den;
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    // Resampled or not, as long as the pictures to the sample.
    EXPECT_EQ(m.audio_rate, c.audio_rate);
    const int64_t samples = 33LL * c.audio_rate / 25;
    if (c.exact_decode)
        EXPECT_EQ(m.audio_decoded, samples);
    else // the container trims the encoder's padding on playback
        EXPECT_EQ(m.audio_declared, samples);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EachFormat,
    ::testing::Values(FormatCase{"a.mp4", "", 320, 240, false, 26, 48000},
                      FormatCase{"b.mp4", "--scale 4", 1280, 960, false, 30, 48000},
                      FormatCase{"g.mp4", "--scale 3", 960, 720, false, 30, 48000},
                      FormatCase{"c.mkv", "--scale 3", 960, 720, true, 30, 44100},
                      FormatCase{"d.webm", "--scale 2", 640, 480, true, 30, 48000},
                      FormatCase{"e.mp4", "--lossless --scale 2", 640, 480, false, 99, 48000},
                      FormatCase{"f.MKV", "--lossless", 320, 240, true, 99, 44100}),
    [](const ::testing::TestParamInfo<FormatCase> &info) {
        std::string name;
        for (const char *p = info.param.file; *p; ++p)
            if (isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Every frame of a lossless video is the PNG frame of the same moment, byte
// for byte, also enlarged; the span starts late so the frames differ.
TEST_F(Capture, LosslessFramesEqualThePngFrames) {
    for (const char *file : {"l.mp4", "l.mkv"}) {
        SCOPED_TRACE(file);
        fs::remove_all(dir / "png");
        ToolRun r =
            run({"--quiet", "--from", "20", "--seconds", "0.25", "--scale", "3", "--lossless",
                 "--video", (dir / file).string(), "--out", (dir / "png").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        Media m = read_media(dir / file, true);
        ASSERT_EQ(m.frames, 15);
        for (int k = 0; k < m.frames; ++k) {
            char name[32];
            snprintf(name, sizeof name, "frame_%06d.png", 1200 + k);
            Media png = read_media(dir / "png" / name, true);
            ASSERT_EQ(png.rgb.size(), 1u) << name;
            ASSERT_EQ(png.rgb[0].size(), 960u * 720 * 3);
            ASSERT_TRUE(m.rgb[k] == png.rgb[0]) << "frame " << k << " differs from " << name;
        }
    }
}

// Encoders working side by side on pieces of two seconds give one stream:
// every frame in its place (each against its PNG frame, across the joins
// and in the short last piece), a key frame where each piece starts, the
// music as long, and the pictures as close as one encoder's. Two encoders
// for three pieces, so that one of them takes two.
TEST_F(Capture, PiecesEncodedSideBySideMakeOneStream) {
    const std::vector<std::string> span = {"--quiet", "--from", "20", "--seconds", "5.5"};
    std::vector<std::string> frames = span;
    frames.push_back("--out");
    frames.push_back((dir / "png").string());
    ToolRun r = run(frames);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<uint8_t>> png;
    for (int k = 0; k < 330; ++k) {
        char name[32];
        snprintf(name, sizeof name, "frame_%06d.png", 1200 + k);
        Media m = read_media(dir / "png" / name, true);
        ASSERT_EQ(m.rgb.size(), 1u) << name;
        png.push_back(m.rgb[0]);
    }
    for (const char *ending : {".mp4", ".mkv", ".webm"}) {
        SCOPED_TRACE(ending);
        Media m[2];
        for (int lanes : {1, 2}) {
            const fs::path file = dir / ("v" + std::to_string(lanes) + ending);
            std::vector<std::string> args = span;
            args.push_back("--video");
            args.push_back(file.string());
            setenv("RESULTRO_VIDEO_ENCODERS", std::to_string(lanes).c_str(), 1);
            r = run(args);
            unsetenv("RESULTRO_VIDEO_ENCODERS");
            ASSERT_EQ(r.status, 0) << r.err;
            m[lanes - 1] = read_media(file, true);
            ASSERT_EQ(m[lanes - 1].frames, 330);
            EXPECT_EQ(m[lanes - 1].errors, 0);
        }
        const Media &one = m[0], &two = m[1];
        for (int key : {0, 120, 240})
            EXPECT_NE(std::find(two.key_frames.begin(), two.key_frames.end(), key),
                      two.key_frames.end())
                << "no key frame at " << key;
        EXPECT_EQ(two.audio_decoded, one.audio_decoded);
        EXPECT_EQ(two.audio_declared, one.audio_declared);
        double sum[2] = {0, 0};
        for (int k = 0; k < 330; ++k) {
            const double p1 = psnr(png[k], one.rgb[k]), p2 = psnr(png[k], two.rgb[k]);
            sum[0] += p1;
            sum[1] += p2;
            // A frame out of its place is far off its PNG frame.
            EXPECT_GT(p2, p1 - 3) << "frame " << k;
        }
        EXPECT_GT(sum[1] / 330, sum[0] / 330 - 0.5);
    }
}

// A count of encoders that is no number of them is named, and no video is
// left behind.
TEST_F(Capture, AnEncoderCountThatIsNoCountIsNamed) {
    for (const std::string bad : {"abc", "0", "9", "2x", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        const fs::path file = dir / "count.mp4";
        setenv("RESULTRO_VIDEO_ENCODERS", bad.c_str(), 1);
        ToolRun r = run({"--quiet", "--seconds", "1", "--video", file.string()});
        unsetenv("RESULTRO_VIDEO_ENCODERS");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(
            r.err.find("RESULTRO_VIDEO_ENCODERS is '" + bad + "'; give a whole number from 1 to 8"),
            std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(file));
    }
}

struct StopCase {
    int signal;
    int status;
    const char *file;
};

void PrintTo(const StopCase &c, std::ostream *os) {
    *os << c.file << " stopped by signal " << c.signal;
}

class Stopped : public Capture, public ::testing::WithParamInterface<StopCase> {};

// Cut short mid-run, every file is finished: the video opens with its
// index and holds as many frames as the tool says it kept, the WAV holds
// their music, and every PNG is whole.
TEST_P(Stopped, KeepsEveryFrameItReports) {
    const StopCase &c = GetParam();
    const fs::path video = dir / c.file, png = dir / "png";
    const fs::path err_file = dir / "stderr";
    ToolRun r = run_tool({"--quiet", "--scale", "2", "--video", video.string(), "--wav",
                          (dir / "music.wav").string(), "--out", png.string()},
                         err_file, c.signal, [&] { return count_files(png, ".png") >= 90; });
    ASSERT_EQ(r.status, c.status) << r.err;
    long long kept = -1;
    size_t at = r.err.find("kept ");
    ASSERT_NE(at, std::string::npos) << r.err;
    kept = atoll(r.err.c_str() + at + 5);
    // Well short of the whole pass: it was cut, not finished.
    EXPECT_GE(kept, 90);
    EXPECT_LT(kept, 13000);

    Media m = read_media(video, false);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.frames, kept);
    EXPECT_EQ(wav_samples(dir / "music.wav"), kept * 735);
    EXPECT_EQ(fs::file_size(dir / "music.wav"), 44 + static_cast<uintmax_t>(kept) * 735 * 4);
    EXPECT_EQ(count_files(png, ".png"), kept);
    EXPECT_EQ(count_files(png, ".part"), 0);
    char last[32];
    snprintf(last, sizeof last, "frame_%06lld.png", kept - 1);
    EXPECT_EQ(read_media(png / last, true).rgb.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped,
                         ::testing::Values(StopCase{SIGINT, 130, "cut.mp4"},
                                           StopCase{SIGTERM, 143, "cut.mkv"},
                                           StopCase{SIGHUP, 129, "hup.mp4"}),
                         [](const ::testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.signal == SIGINT    ? "SIGINT"
                                                : info.param.signal == SIGTERM ? "SIGTERM"
                                                                               : "SIGHUP");
                         });

int whole_fragments(const fs::path &path, std::streamoff *end = nullptr);

struct FullCase {
    const char *file;
    const char *options;
    rlim_t limit = 1500 * 1000; // bytes a file may grow to
};

void PrintTo(const FullCase &c, std::ostream *os) {
    *os << c.file << ' ' << c.options;
}

class FullDisk : public Capture, public ::testing::WithParamInterface<FullCase> {};

// The disk fills up a minute into the span: the run fails naming the
// file, and what reached the disk still opens and plays.
TEST_P(FullDisk, FailsNamingTheFileAndKeepsWhatFits) {
    const FullCase &c = GetParam();
    const fs::path file = dir / c.file;
    std::vector<std::string> args = {"--quiet", "--seconds", "60"};
    for (const auto &o : split(c.options)) args.push_back(o);
    args.push_back(file.string());
    ToolRun r = run_tool(args, dir / "stderr", 0, nullptr, c.limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + file.string()), std::string::npos) << r.err;
    if (!strcmp(c.file, "cut.wav")) {
        int64_t samples = wav_samples(file);
        EXPECT_GT(samples, 44100);
        EXPECT_EQ(fs::file_size(file), 44 + static_cast<uintmax_t>(samples) * 4);
        return;
    }
    Media m = read_media(file, false);
    ASSERT_TRUE(m.opened) << "the file does not open";
    EXPECT_GT(m.frames, 30);
    EXPECT_LT(m.frames, 3600);
    // Cut back to its last whole fragment, none torn at the end.
    if (!strcmp(c.file, "cut.mp4")) {
        std::streamoff end = 0;
        EXPECT_GT(whole_fragments(file, &end), 0);
        EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(end));
        EXPECT_EQ(m.errors, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FullDisk,
                         ::testing::Values(FullCase{"cut.mp4", "--video"},
                                           FullCase{"cut.mkv", "--video"},
                                           FullCase{"cut.wav", "--wav"},
                                           // The disk fills in the middle of a sample frame.
                                           FullCase{"cut.wav", "--wav", 1500 * 1000 + 2}),
                         [](const ::testing::TestParamInfo<FullCase> &info) {
                             return std::string(info.param.file + 4) +
                                    (info.param.limit % 4 ? "_mid_frame" : "");
                         });

// The top-level boxes of an MP4 file as far as it is written: the count of
// whole fragments ("moof" with its "mdat" after it).
int whole_fragments(const fs::path &path, std::streamoff *end) {
    std::ifstream f(path, std::ios::binary);
    int fragments = 0;
    bool in_fragment = false;
    for (;;) {
        unsigned char h[16];
        if (!f.read(reinterpret_cast<char *>(h), 8)) break;
        uint64_t size = static_cast<uint64_t>(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
        std::string type(reinterpret_cast<char *>(h + 4), 4);
        uint64_t header = 8;
        if (size == 1) {
            if (!f.read(reinterpret_cast<char *>(h + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | h[i];
            header = 16;
        }
        if (size < header) break;
        std::streamoff start = f.tellg();
        f.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
        if (!f || f.tellg() - start != static_cast<std::streamoff>(size - header)) break;
        if (f.peek() == EOF && f.tellg() > static_cast<std::streamoff>(fs::file_size(path))) break;
        if (type == "moof") in_fragment = true;
        if (type == "mdat" && in_fragment) {
            ++fragments;
            in_fragment = false;
            if (end) *end = start + static_cast<std::streamoff>(size - header);
        }
    }
    return fragments;
}

// --quality trades size for fidelity; the upload file has a key frame
// every half second and B-frames.
TEST_F(Capture, QualityAndKeyFramesForUpload) {
    std::vector<std::string> base = {
        "--quiet", "--from", "20", "--seconds", "2", "--out", (dir / "png").string()};
    struct Result {
        uintmax_t size;
        double psnr;
        Media media;
    };
    auto encode = [&](const char *quality) {
        std::vector<std::string> args = base;
        const fs::path file = dir / (std::string("q") + quality + ".mp4");
        for (const char *a : {"--quality", quality, "--video"}) args.push_back(a);
        args.push_back(file.string());
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        Media m = read_media(file, false, 60);
        Media png = read_media(dir / "png" / "frame_001260.png", true);
        double p = m.rgb.empty() || png.rgb.empty() ? 0 : psnr(png.rgb[0], m.rgb[0]);
        return Result{fs::file_size(file), p, m};
    };
    Result fine = encode("10"), coarse = encode("40");
    EXPECT_LT(coarse.size * 2, fine.size);
    EXPECT_GT(fine.psnr, coarse.psnr + 3);
    EXPECT_EQ(fine.media.key_frames, (std::vector<int>{0, 30, 60, 90}));
    EXPECT_GE(fine.media.b_frames, 1);
}

// Killed outright, the MP4 file being written still plays: every whole
// second that reached the disk, pictures and music, without an error.
TEST_F(Capture, KilledMp4PlaysUpToItsLastWholeSecond) {
    const fs::path video = dir / "killed.mp4";
    const auto started = std::chrono::steady_clock::now();
    ToolRun r = run_tool(
        {"--quiet", "--scale", "2", "--video", video.string()}, dir / "stderr", SIGKILL, [&] {
            return std::chrono::steady_clock::now() - started >= std::chrono::seconds(5) &&
                   whole_fragments(video) >= 5;
        });
    ASSERT_EQ(r.status, 128 + SIGKILL) << "the capture was not killed mid-run: " << r.err;
    // The kill may cut the fragment being written; every whole one before it
    // plays without an error, and the file as left plays at least as far.
    std::streamoff end = 0;
    ASSERT_GE(whole_fragments(video, &end), 4);
    const fs::path whole = dir / "whole.mp4";
    fs::copy_file(video, whole);
    fs::resize_file(whole, static_cast<uintmax_t>(end));
    Media m = read_media(whole, false);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.errors, 0);
    EXPECT_GE(m.frames, 4 * 60);
    EXPECT_GE(m.audio_decoded, 4 * 48000);
    Media left = read_media(video, false);
    ASSERT_TRUE(left.opened);
    EXPECT_GE(left.frames, m.frames);
}

// Killed while it writes the finished file, the capture leaves the first
// one whole: every frame plays. The next capture to that name clears the
// copy it left.
TEST_F(Capture, KilledWhileFinishingKeepsTheFirstFile) {
    const fs::path video = dir / "finishing.mp4";
    auto finishing = [&] {
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().rfind("finishing.mp4.part-", 0) == 0) return true;
        return false;
    };
    ToolRun r = run_tool({"--quiet", "--scale", "2", "--seconds", "15", "--video", video.string()},
                         dir / "stderr", SIGKILL, finishing, 0, 1);
    if (r.status == 0) GTEST_SKIP() << "the finished file was written before the kill";
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    Media m = read_media(video, false);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.errors, 0);
    EXPECT_EQ(m.frames, 900);
    // The half-written copy is left, until the next capture to that name.
    EXPECT_TRUE(finishing());
    ToolRun again = run({"--quiet", "--seconds", "0.5", "--video", video.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(finishing());
    EXPECT_EQ(read_media(video, false).frames, 30);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CAPTURE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CAPTURE_SANITIZED 1
#endif

// An 8K canvas in an address space too small for its encoder: wherever the
// encoder gives up (opening, or at the first frame, with the header
// already written), no file is left and the message names memory. Where a
// limit leaves room enough the video is made; the smallest never does.
TEST_F(Capture, AVideoWithoutMemoryForItsEncoderIsNotLeftBehind) {
#ifdef CAPTURE_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#endif
    for (const char *name : {"big.mp4", "big.webm"}) {
        int refused = 0;
        for (rlim_t gib : {2, 4, 6, 8, 10}) {
            SCOPED_TRACE(std::string(name) + " in " + std::to_string(gib) + " GiB");
            const fs::path file = dir / name;
            ToolRun r = run_tool(
                {"--quiet", "--seconds", "0.1", "--canvas", "7680x4320", "--video", file.string()},
                dir / "stderr", 0, nullptr, 0, 20, gib << 30);
            if (r.status == 0) {
                EXPECT_TRUE(read_media(file, false).opened);
                fs::remove(file);
                continue;
            }
            refused++;
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("resultro-capture: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(file)) << fs::file_size(file) << " bytes left";
        }
        EXPECT_GT(refused, 0) << name;
    }
}

struct CanvasCase {
    const char *file;
    const char *options;
    int width, height;             // the canvas
    int image_width, image_height; // the enlarged frame at its centre
};

void PrintTo(const CanvasCase &c, std::ostream *os) {
    *os << c.file << ' ' << c.options;
}

class Canvas : public Capture, public ::testing::WithParamInterface<CanvasCase> {};

// On a canvas every lossless picture is the PNG frame, enlarged, at the
// centre, and black all around it.
TEST_P(Canvas, CentresTheFrameOnBlack) {
    const CanvasCase &c = GetParam();
    std::vector<std::string> args = {"--quiet", "--from",
                                     "20",      "--seconds",
                                     "0.1",     "--lossless",
                                     "--video", (dir / c.file).string(),
                                     "--out",   (dir / "png").string()};
    for (const auto &o : split(c.options)) args.push_back(o);
    ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Media m = read_media(dir / c.file, true);
    ASSERT_EQ(m.frames, 6);
    ASSERT_EQ(m.width, c.width);
    ASSERT_EQ(m.height, c.height);
    const int left = (c.width - c.image_width) / 2, top = (c.height - c.image_height) / 2;
    for (int k = 0; k < m.frames; ++k) {
        char name[32];
        snprintf(name, sizeof name, "frame_%06d.png", 1200 + k);
        Media png = read_media(dir / "png" / name, true);
        ASSERT_EQ(png.rgb.size(), 1u) << name;
        ASSERT_EQ(png.width, c.image_width);
        const std::vector<uint8_t> &frame = m.rgb[k], &image = png.rgb[0];
        int outside_lit = 0, inside_wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t *p = &frame[(static_cast<size_t>(y) * c.width + x) * 3];
                const int ix = x - left, iy = y - top;
                if (ix < 0 || iy < 0 || ix >= c.image_width || iy >= c.image_height) {
                    outside_lit += (p[0] | p[1] | p[2]) != 0;
                    continue;
                }
                const uint8_t *q = &image[(static_cast<size_t>(iy) * c.image_width + ix) * 3];
                inside_wrong += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            }
        }
        EXPECT_EQ(outside_lit, 0) << "frame " << k;
        EXPECT_EQ(inside_wrong, 0) << "frame " << k << " against " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Canvas,
                         ::testing::Values(CanvasCase{"full.mkv", "--canvas 1920x1080", 1920, 1080,
                                                      1280, 960},
                                           CanvasCase{"narrow.mp4", "--canvas 1440x1080 --scale 3",
                                                      1440, 1080, 960, 720}),
                         [](const ::testing::TestParamInfo<CanvasCase> &info) {
                             return std::string(info.param.width == 1920 ? "Wide" : "NarrowScaled");
                         });

// A WebVTT file as its grammar has it: the signature, then cues of a
// timing line and at least one line of text, times in order, the text
// free of raw markup. Returns the cues, or a message in *problem.
std::vector<Media::Text> read_vtt(const fs::path &path, std::string *problem) {
    std::ifstream f(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Media::Text> cues;
    std::vector<std::string> lines;
    size_t i = 0;
    while (i <= all.size()) {
        size_t j = all.find('\n', i);
        if (j == std::string::npos) j = all.size();
        lines.push_back(all.substr(i, j - i));
        i = j + 1;
    }
    if (lines.empty() || lines[0] != "WEBVTT") {
        *problem = "no WEBVTT signature";
        return cues;
    }
    auto time = [](const std::string &t, double *s) {
        int h, m, sec, ms;
        char tail;
        if (t.size() != 12 || sscanf(t.c_str(), "%2d:%2d:%2d.%3d%c", &h, &m, &sec, &ms, &tail) != 4)
            return false;
        if (m > 59 || sec > 59) return false;
        *s = h * 3600 + m * 60 + sec + ms / 1000.0;
        return true;
    };
    size_t k = 1;
    while (k < lines.size()) {
        if (lines[k].empty()) {
            ++k;
            continue;
        }
        const std::string &timing = lines[k];
        Media::Text cue;
        if (timing.size() != 29 || timing.compare(12, 5, " --> ") != 0 ||
            !time(timing.substr(0, 12), &cue.start) || !time(timing.substr(17), &cue.end)) {
            *problem = "line " + std::to_string(k + 1) + " is no timing line: " + timing;
            return cues;
        }
        if (cue.end <= cue.start || (!cues.empty() && cue.start < cues.back().start)) {
            *problem = "line " + std::to_string(k + 1) + ": times out of order";
            return cues;
        }
        for (++k; k < lines.size() && !lines[k].empty(); ++k) {
            const std::string &t = lines[k];
            if (t.find("-->") != std::string::npos || t.find('<') != std::string::npos) {
                *problem = "line " + std::to_string(k + 1) + " holds markup: " + t;
                return cues;
            }
            for (size_t a = t.find('&'); a != std::string::npos; a = t.find('&', a + 1))
                if (t.compare(a, 5, "&amp;") && t.compare(a, 4, "&lt;") &&
                    t.compare(a, 4, "&gt;")) {
                    *problem = "line " + std::to_string(k + 1) + " holds a bare &";
                    return cues;
                }
            cue.text += (cue.text.empty() ? "" : "\n") + t;
        }
        if (cue.text.empty()) {
            *problem = "a cue without text at " + timing;
            return cues;
        }
        cues.push_back(cue);
    }
    return cues;
}

int frame_at(double seconds, int fps) {
    return static_cast<int>(std::lround(seconds * fps));
}

// Caption conventions every cue keeps: at most two lines of at most 42
// letters, at least a second on screen, never two at once.
void expect_caption_conventions(const std::vector<Media::Text> &cues) {
    for (size_t i = 0; i < cues.size(); ++i) {
        const Media::Text &c = cues[i];
        SCOPED_TRACE(c.text);
        EXPECT_GE(c.end - c.start, 1.0 - 1e-3);
        if (i > 0) {
            EXPECT_GE(c.start, cues[i - 1].end - 1e-3);
        }
        size_t lines = 0;
        for (size_t at = 0; at <= c.text.size(); ++lines) {
            size_t end = c.text.find('\n', at);
            if (end == std::string::npos) end = c.text.size();
            EXPECT_LE(end - at, 42u);
            EXPECT_GT(end - at, 0u);
            at = end + 1;
        }
        EXPECT_LE(lines, 2u);
    }
}

// The credits over the black background, recorded losslessly: they
// arrive one by one and leave together; the captions read them two by two
// as they arrive, the first from the frame where its text first lights a
// pixel, the last to the first frame without text. The captions file says
// the same and validates; seven seconds make a single chapter, with a
// note that a video site wants three.
TEST_F(Capture, CaptionsFollowTheFramesTwoLinesAtATime) {
    const fs::path video = dir / "credits.mkv", vtt = dir / "credits.vtt";
    ToolRun r = run({"--quiet", "--seconds", "7", "--lossless", "--video", video.string(),
                     "--subtitles", vtt.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Media m = read_media(video, false, -1, true);
    ASSERT_EQ(m.frames, 420);
    // The show's names (the shipped show has both).
    EXPECT_FALSE(m.title.empty());
    EXPECT_FALSE(m.artist.empty());
    // Which build it came from, as the results text's last line says.
    EXPECT_EQ(m.comment, show_build);
    std::vector<std::string> texts;
    for (const auto &c : m.captions) texts.push_back(c.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"code\nzub", "music\nnarim", "pics", "zub\nburlinoKQ"}));
    ASSERT_FALSE(m.captions.empty());
    // Its entry starts from nothing: a stretch may take a frame or two to
    // light a whole pixel.
    const int arrive = frame_at(m.captions.front().start, 60);
    int lit = 0;
    while (lit < m.frames && m.lit[lit] == 0) ++lit;
    EXPECT_GE(lit, arrive);
    EXPECT_LE(lit, arrive + 2);
    const int leave = frame_at(m.captions.back().end, 60);
    ASSERT_LT(leave, m.frames);
    EXPECT_GT(m.lit[leave - 1], 0);
    EXPECT_EQ(m.lit[leave], 0);
    // The texts stay until they all leave: each cue until the next.
    for (size_t i = 1; i < m.captions.size(); ++i)
        EXPECT_NEAR(m.captions[i].start, m.captions[i - 1].end, 1e-3);
    expect_caption_conventions(m.captions);
    // Six seconds are room for a second and a half each.
    for (const auto &c : m.captions) EXPECT_GE(c.end - c.start, 1.5 - 1e-3) << c.text;

    ASSERT_EQ(m.chapters.size(), 1u);
    EXPECT_EQ(m.chapters[0].text, "Credits / Title");
    EXPECT_EQ(m.chapters[0].start, 0);
    EXPECT_NEAR(m.chapters[0].end, 7.0, 1e-3);
    EXPECT_NE(r.out.find("0:00 Credits / Title\nNote: video sites show chapters only from 3 on"),
              std::string::npos)
        << r.out;

    std::string problem;
    std::vector<Media::Text> file = read_vtt(vtt, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_EQ(file.size(), m.captions.size());
    for (size_t i = 0; i < file.size(); ++i) {
        EXPECT_EQ(file[i].text, m.captions[i].text);
        EXPECT_NEAR(file[i].start, m.captions[i].start, 1e-3);
        EXPECT_NEAR(file[i].end, m.captions[i].end, 1e-3);
    }
    // FFmpeg's own WebVTT reader takes the file too, cue for cue.
    Media read = read_media(vtt, false);
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.captions.size(), file.size());
}

// What a video site asks of an upload, read back from the MP4 file of the
// show's first 80 s: the music at 48 kHz in stereo at 384 kbit/s, as long
// as the pictures to the sample; captions by their conventions, the same
// in the SubRip file, a heading in a cue of its own where it arrives, and
// the show's language; chapters of at least ten seconds, starting where
// their first text or picture arrives, and printed as the file holds them.
TEST_F(Capture, UploadFileKeepsTheSitesConventions) {
    const fs::path video = dir / "upload.mp4", srt = dir / "upload.srt", wav = dir / "upload.wav";
    ToolRun r = run({"--quiet", "--seconds", "80", "--video", video.string(), "--subtitles",
                     srt.string(), "--wav", wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Media m = read_media(video, false);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.errors, 0);
    ASSERT_EQ(m.frames, 4800);
    EXPECT_EQ(m.audio_rate, 48000);
    EXPECT_EQ(m.audio_channels, 2);
    EXPECT_EQ(m.audio_declared, 80 * 48000);
    EXPECT_GE(m.audio_bytes * 8 / 80, 320000);
    EXPECT_GE(m.audio_bit_rate, 320000);
    EXPECT_EQ(wav_samples(wav), 80 * 44100);
    EXPECT_EQ(m.caption_language, "eng");

    ASSERT_GT(m.captions.size(), 10u);
    expect_caption_conventions(m.captions);
    EXPECT_LE(m.captions.back().end, 80.0 + 1e-3);
    Media subrip = read_media(srt, false);
    ASSERT_EQ(subrip.captions.size(), m.captions.size());
    for (size_t i = 0; i < m.captions.size(); ++i) {
        EXPECT_EQ(subrip.captions[i].text, m.captions[i].text);
        EXPECT_NEAR(subrip.captions[i].start, m.captions[i].start, 2e-3);
        EXPECT_NEAR(subrip.captions[i].end, m.captions[i].end, 2e-3);
    }
    auto cue = [&](const std::string &text) -> const Media::Text * {
        for (const auto &c : m.captions)
            if (c.text == text) return &c;
        return nullptr;
    };
    // The welcome page's lines, two by two in reading order.
    for (const char *text : {"Welcome to the presentation of the 25th\nQuorvanta edition "
                             "results! Yea,this is a",
                             "Swift-Chat-Tune-Contest made in\nItaly. To know more, just visit:",
                             "hello!", "the rankings"})
        EXPECT_NE(cue(text), nullptr) << text;

    std::vector<std::string> titles;
    for (const auto &c : m.chapters) titles.push_back(c.text);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Credits / Title", "Welcome", "Rankings / Disqualified"}));
    ASSERT_EQ(m.chapters.size(), 3u);
    for (size_t i = 0; i < m.chapters.size(); ++i) {
        EXPECT_GE(m.chapters[i].end - m.chapters[i].start, 10.0) << m.chapters[i].text;
        if (i > 0) {
            EXPECT_NEAR(m.chapters[i].start, m.chapters[i - 1].end, 1e-3);
        }
    }
    EXPECT_EQ(m.chapters.back().end, 80.0);
    ASSERT_NE(cue("the rankings"), nullptr);
    EXPECT_NEAR(m.chapters[2].start, cue("the rankings")->start, 1e-3);
    ASSERT_NE(cue("25\nQUORVANTA-"), nullptr);
    // The welcome's picture comes in five seconds before its first text.
    EXPECT_NEAR(m.chapters[1].start + 5.0, cue("25\nQUORVANTA-")->start, 0.1);
    std::string list = "Chapters, for the video's description:\n";
    for (const auto &c : m.chapters) {
        const int s = static_cast<int>(c.start + 1e-6);
        list += std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) +
                " " + c.text + "\n";
    }
    EXPECT_EQ(r.out, list);

    // The audio track's length, in the movie's own time scale.
    std::ifstream f(video, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
               static_cast<unsigned char>(bytes[at + 1]) << 16 |
               static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    size_t mvhd = bytes.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    ASSERT_EQ(bytes[mvhd + 4], 0); // version 0: 32-bit times
    const uint32_t timescale = word(mvhd + 16);
    size_t sound = bytes.find("soun");
    ASSERT_NE(sound, std::string::npos);
    size_t tkhd = bytes.rfind("tkhd", sound);
    ASSERT_NE(tkhd, std::string::npos);
    ASSERT_EQ(bytes[tkhd + 4], 0);
    const uint64_t duration = word(tkhd + 24);
    ASSERT_EQ(duration * 48000 % timescale, 0u) << "the time scale " << timescale;
    EXPECT_EQ(static_cast<int64_t>(duration * 48000 / timescale), 80 * 48000);
}

// Matroska and WebM tag the captions with the show's language as well.
TEST_F(Capture, CaptionsCarryTheShowsLanguage) {
    for (const char *file : {"l.mkv", "l.webm"}) {
        SCOPED_TRACE(file);
        ToolRun r = run({"--quiet", "--seconds", "2", "--video", (dir / file).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        Media m = read_media(dir / file, false);
        ASSERT_FALSE(m.captions.empty());
        EXPECT_EQ(m.caption_language, "eng");
    }
}

// --loop records the second pass alone: it opens and closes on an empty
// screen, with the title's text and no credits, and its music lasts as
// long as its frames.
TEST_F(Capture, LoopIsOnePassWithoutTheCredits) {
    const fs::path vtt = dir / "loop.vtt", wav = dir / "loop.wav";
    ToolRun r = run({"--quiet", "--loop", "--subtitles", vtt.string(), "--wav", wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string problem;
    std::vector<Media::Text> cues = read_vtt(vtt, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.front().text, "Quorvanta #25");
    EXPECT_GT(cues.front().start, 5.0);
    const double length = wav_samples(wav) / 44100.0;
    EXPECT_GT(length, 216.3);
    EXPECT_LT(length, 216.3 + 88.0 / 60 + 0.1);
    EXPECT_LT(cues.back().end, length);
    EXPECT_NE(r.out.find("0:00 Title"), std::string::npos) << r.out;
}

} // namespace
