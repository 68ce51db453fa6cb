// resultro-capture's video files read back through FFmpeg's own decoders:
// frame count, rate and size, the music's length against the WAV file,
// lossless frames against the PNG frames, and captures cut short by a signal.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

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

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(RESULTRO_BIN_DIR) + "/resultro-capture";

struct Media {
    bool opened = false;
    int frames = 0;
    int width = 0, height = 0;
    AVRational rate{0, 1};
    int64_t audio_decoded = 0;  // sample frames the decoder gave
    int64_t audio_declared = 0; // the audio stream's length as the container states it
    int audio_rate = 0;
    std::vector<std::vector<uint8_t>> rgb; // every picture as packed RGB, when asked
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

// Keeps every picture, or with keep_only >= 0 that one alone.
Media read_media(const fs::path &path, bool keep_pictures, int keep_only = -1) {
    Media m;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return m;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return m;
    }
    m.opened = true;
    std::vector<AVCodecContext *> decoders(in->nb_streams, nullptr);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *st = in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        // Captions and chapters are read elsewhere.
        if (!codec || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)) continue;
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], st->codecpar);
        avcodec_open2(decoders[i], codec, nullptr);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m.width = st->codecpar->width;
            m.height = st->codecpar->height;
            m.rate = st->avg_frame_rate;
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m.audio_rate = st->codecpar->sample_rate;
            if (st->duration != AV_NOPTS_VALUE)
                m.audio_declared =
                    av_rescale_q(st->duration, st->time_base, AVRational{1, m.audio_rate});
        }
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto drain = [&](unsigned i) {
        while (avcodec_receive_frame(decoders[i], frame) >= 0) {
            if (decoders[i]->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (keep_pictures || m.frames == keep_only) {
                    m.rgb.emplace_back();
                    to_rgb(frame, &m.rgb.back());
                }
                ++m.frames;
            } else {
                m.audio_decoded += frame->nb_samples;
            }
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        unsigned i = static_cast<unsigned>(packet->stream_index);
        if (i < decoders.size() && decoders[i] && avcodec_send_packet(decoders[i], packet) >= 0)
            drain(i);
        av_packet_unref(packet);
    }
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
    std::string err;
};

// Runs the tool from the source folder (where data/ is). With a signal,
// sends it once ready() holds, while the capture is still running.
// With a file size limit, writes past it fail as on a full disk.
ToolRun run_tool(const std::vector<std::string> &args, const fs::path &err_file, int signal = 0,
                 const std::function<bool()> &ready = nullptr, rlim_t file_limit = 0) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(tool.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (chdir(RESULTRO_SOURCE_DIR) != 0) _exit(99);
        if (file_limit) {
            std::signal(SIGXFSZ, SIG_IGN); // a failed write instead
            rlimit limit{file_limit, file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(tool.c_str(), argv.data());
        _exit(98);
    }
    ToolRun r;
    if (signal) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ready() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream f(err_file);
    r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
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

// 1.3 s at 25 fps: 33 frames, and 33 * 44100 / 25 = 58212 sample frames,
// which no audio encoder's frame size divides. A frame in the middle looks
// like its PNG frame: right colours, right place.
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
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    if (m.audio_rate == 44100) {
        if (c.exact_decode)
            EXPECT_EQ(m.audio_decoded, 58212);
        else // the container trims the encoder's padding on playback
            EXPECT_EQ(m.audio_declared, 58212);
    } else {
        // Resampled for the codec: the same length to the sample.
        EXPECT_NEAR(m.audio_decoded, 58212.0 * m.audio_rate / 44100, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat,
                         ::testing::Values(FormatCase{"a.mp4", "", 320, 240, false, 26},
                                           FormatCase{"b.mp4", "--scale 4", 1280, 960, false, 30},
                                           FormatCase{"g.mp4", "--scale 3", 960, 720, false, 30},
                                           FormatCase{"c.mkv", "--scale 3", 960, 720, true, 30},
                                           FormatCase{"d.webm", "--scale 2", 640, 480, true, 30},
                                           FormatCase{"e.mp4", "--lossless --scale 2", 640, 480,
                                                      false, 99},
                                           FormatCase{"f.MKV", "--lossless", 320, 240, true, 99}),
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
                                           StopCase{SIGTERM, 143, "cut.mkv"}),
                         [](const ::testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.signal == SIGINT ? "SIGINT" : "SIGTERM");
                         });

struct FullCase {
    const char *file;
    const char *options;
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
    ToolRun r = run_tool(args, dir / "stderr", 0, nullptr, 1500 * 1000);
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
}

INSTANTIATE_TEST_SUITE_P(Files, FullDisk,
                         ::testing::Values(FullCase{"cut.mp4", "--video"},
                                           FullCase{"cut.mkv", "--video"},
                                           FullCase{"cut.wav", "--wav"}),
                         [](const ::testing::TestParamInfo<FullCase> &info) {
                             return std::string(info.param.file + 4);
                         });

} // namespace
