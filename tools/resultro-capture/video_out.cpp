// The video writer: FFmpeg's encoders and muxers fed from a ring of frame
// slots. A lossy picture is encoded by a few encoders at once, each on its
// own pieces of a couple of seconds that start on a key frame; their
// packets are put back in order into one stream.
#include "video_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_out.h"
#include "base/screen.h"
#include "paths.h"

namespace {

constexpr int FRAME_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
// The most sample frames one frame of the capture carries, at 1 fps.
constexpr int MAX_CHUNK = AUDIO_RATE;
constexpr int MAX_LANES = 8;
// The most frames the ring holds for the encoders working side by side.
constexpr int MAX_RING = 512;

// A frame as the capture gave it, until every stage has taken it.
struct Slot {
    uint32_t *pixels = nullptr;
    int16_t *samples = nullptr;
    int sample_count = 0;
    int64_t frame = -1; // which frame it holds
    int takers = 0;     // stages still to take it; free at 0
};

struct Converter {
    SwsContext *sws = nullptr;
    uint32_t *scratch = nullptr; // the enlarged frame, for CONVERT_ENLARGED
    uint8_t *planes[3] = {};     // the frame in full-colour YUV, for CONVERT_THEN_ENLARGE
};

// How a frame becomes the encoder's picture.
enum Conversion {
    TAKE_AS_IT_IS,        // the encoder takes 0x00RRGGBB: only enlarged
    CONVERT_THEN_ENLARGE, // converted at 320 x 240 and each plane enlarged: the same
                          // bytes as converting the enlarged frame, at a fraction of the work
    CONVERT_ENLARGED,     // enlarged, then converted (4:2:0 at odd scales, whose colour
                          // blocks straddle source pixels)
};

#ifdef _WIN32
#define seek64 _fseeki64
#else
#define seek64 fseeko
#endif

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t *;
#else
using WriteBuffer = uint8_t *;
#endif

constexpr int IO_BUFFER_SIZE = 1 << 16;
// An MP4 file is cut into fragments of this many microseconds while the
// capture runs: after any stop it plays up to the last one on the disk.
constexpr int FRAGMENT_US = 1000000;

char file_path[TOOL_PATH_MAX];
const VideoFormat *format = nullptr;
int frame_rate = 60;
AVFormatContext *muxer = nullptr;

// Every packet as the encoders gave it, in their time bases: the finished
// file is written from these and the bytes read back from the first.
struct PacketRecord {
    int64_t pts, dts, duration;
    int size, flags;
};
std::vector<PacketRecord> records[2]; // video, audio

// The file under the muxer. A write that fails is recorded but told as
// done, so that the muxer goes on to write its index into the room that
// is already on the disk: the file then plays up to where the disk
// filled. The muxer's own error would be sticky and drop the index too.
FILE *out_file = nullptr;
int64_t out_pos = 0;       // where the muxer believes it writes
int64_t out_end = 0;       // the end of the file as the muxer sees it
int out_errno = 0;         // the first failed write's errno
bool out_streamed = false; // a pipe or a device, written front to back
AVCodecContext *video_codec = nullptr;
AVCodecContext *audio_codec = nullptr;
AVStream *video_stream = nullptr;
AVStream *audio_stream = nullptr;
AVPacket *packet = nullptr;
AVFrame *audio_frame = nullptr;
SwrContext *resampler = nullptr;
AVAudioFifo *audio_fifo = nullptr;
uint8_t **resampled = nullptr; // one chunk of music in the encoder's format
int resampled_capacity = 0;
int audio_frame_size = 0;
int64_t audio_pts = 0;
int64_t audio_queued = 0; // sample frames put into the FIFO so far

int frame_scale = 1;
int out_width = 0, out_height = 0;     // the picture, the canvas if there is one
int image_width = 0, image_height = 0; // the enlarged frame within it
int off_x = 0, off_y = 0;              // where it stands, even for 4:2:0
Conversion conversion = TAKE_AS_IT_IS;
int chroma_factor = 1; // how much the colour planes grow, for CONVERT_THEN_ENLARGE

// One video encoder with its thread. With several, the frames are cut into
// pieces of piece_frames, each starting on a key frame, and piece k goes
// to lane k % lane_count, which sees its pieces as one stream numbered on
// from 0; the packets are put back in order with the capture's numbers.
struct Lane {
    AVCodecContext *codec = nullptr;
    Converter converter;
    AVFrame *picture = nullptr; // in the encoder's size and pixel format
    std::thread thread;
    std::vector<AVPacket *> queue; // packets not yet in the file, oldest first
    size_t queue_head = 0;
    bool done = false; // flushed: every packet is in the queue
};
Lane lanes[MAX_LANES];
int lane_count = 1;
std::vector<AVPacket *> spare_packets; // written ones, blank, to be used again
int64_t piece_frames = INT64_MAX;      // a single lane takes the frames as one piece
int64_t mux_piece = 0;                 // the piece whose packets go into the file next

Slot *slots = nullptr;
int slot_count = 0;
int sample_room = 0;      // sample frames a slot holds
std::thread audio_thread; // with several lanes, the music in frame order

// Frames are numbered in the order submitted; frame n lives in slot
// n % slot_count until each lane and the music have taken it.
int64_t submit_seq = 0, audio_seq = 0;
bool stopping = false;
bool failed = false;
ToolError first_error;

std::mutex lock;
std::condition_variable changed;
// Held around every encoder call that writes into the file.
std::mutex mux_lock;

int file_write(void *, WriteBuffer data, int size) {
    if (fwrite(data, 1, static_cast<size_t>(size), out_file) != static_cast<size_t>(size)) {
        if (!out_errno) out_errno = errno ? errno : EIO;
        clearerr(out_file);
        // Later writes land where the muxer expects them.
        seek64(out_file, out_pos + size, SEEK_SET);
    }
    out_pos += size;
    out_end = std::max(out_end, out_pos);
    return size;
}

// Where the fragment being written began, where the first began, and the
// start of the one the first failed write fell in (-1: none failed): a
// full disk leaves the file cut back to its last whole fragment, never
// one torn in the middle.
int64_t fragment_at = -1, first_fragment_at = -1, torn_at = -1;
bool torn = false;

// The muxer marks where each fragment (a cluster, an MP4 fragment) starts.
int file_write_marked(void *opaque, WriteBuffer data, int size, AVIODataMarkerType type, int64_t) {
    if (type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT) {
        fragment_at = out_pos;
        if (first_fragment_at < 0) first_fragment_at = out_pos;
    }
    const bool was_writing = !out_errno;
    const int written = file_write(opaque, data, size);
    if (was_writing && out_errno) torn = true, torn_at = fragment_at;
    return written;
}

int64_t file_seek(void *, int64_t offset, int whence) {
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return out_end;
    int64_t target = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? out_pos + offset
                                          : out_end + offset;
    if (target < 0) return AVERROR(EINVAL);
    if (target > out_end) {
        // Room skipped over is written as zeros, so that it is taken on
        // the disk now and the index fits in later whatever happens.
        if (seek64(out_file, out_end, SEEK_SET) != 0) return AVERROR(errno);
        out_pos = out_end;
        static uint8_t zeros[IO_BUFFER_SIZE];
        while (out_pos < target)
            file_write(nullptr, zeros,
                       static_cast<int>(std::min<int64_t>(target - out_pos, sizeof zeros)));
        return out_pos;
    }
    if (seek64(out_file, target, SEEK_SET) != 0) return AVERROR(errno);
    out_pos = target;
    return target;
}

// The last error an FFmpeg library or an encoder logged: some say only
// "Invalid data" in their code when an allocation failed, and tell the
// cause in their log alone. Still printed, as before.
std::mutex log_lock;
char library_said[512] = "";
void keep_library_error(void *context, int level, const char *format, va_list args) {
    if (level <= AV_LOG_ERROR) {
        va_list copy;
        va_copy(copy, args);
        std::lock_guard<std::mutex> guard(log_lock);
        vsnprintf(library_said, sizeof library_said, format, copy);
        va_end(copy);
    }
    av_log_default_callback(context, level, format, args);
}

// Whether memory is short for pictures of this size: an encoder that
// fails "in an external library" may have failed to allocate, and logs
// it where the program cannot read it (x264 on stderr). Tried with as
// much as a few pictures take.
bool memory_short() {
    const size_t bytes = static_cast<size_t>(out_width) * static_cast<size_t>(out_height) * 16;
    void *room = malloc(bytes);
    free(room);
    return !room;
}

// An error in words, naming memory where memory is the cause, with what
// needs less of it.
void failure_reason(int av_error, char *reason, size_t size) {
    bool memory = av_error == AVERROR(ENOMEM) ||
                  ((av_error == AVERROR_EXTERNAL || av_error == AVERROR_INVALIDDATA ||
                    av_error == AVERROR_UNKNOWN) &&
                   memory_short());
    {
        std::lock_guard<std::mutex> guard(log_lock);
        std::string said = library_said;
        for (char &c : said) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        memory = memory || said.find("memory") != std::string::npos ||
                 said.find("alloc") != std::string::npos;
    }
    if (memory) {
        snprintf(reason, size,
                 "not enough memory to encode %d x %d pictures (a smaller --canvas or --scale "
                 "needs less)",
                 out_width, out_height);
        return;
    }
    av_strerror(av_error, reason, size);
}

bool has_failed() {
    std::lock_guard<std::mutex> guard(lock);
    return failed;
}

// Records the first failure; "what" says what could not be done.
void set_failure(const char *what, int av_error) {
    char reason[AV_ERROR_MAX_STRING_SIZE + 128] = "";
    failure_reason(av_error, reason, sizeof reason);
    std::lock_guard<std::mutex> guard(lock);
    if (failed) return;
    failed = true;
    tool_error(&first_error, "%s %s: %s", what, file_path, reason);
}

// Nearest neighbour: each pixel becomes a frame_scale square.
void enlarge(const uint32_t *src, uint32_t *dst, ptrdiff_t stride) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint32_t *in = src + y * SCREEN_WIDTH;
        uint32_t *row = dst + y * frame_scale * stride;
        uint32_t *out = row;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint32_t p = in[x];
            for (int k = 0; k < frame_scale; ++k) *out++ = p;
        }
        for (int r = 1; r < frame_scale; ++r)
            memcpy(row + r * stride, row, image_width * sizeof(uint32_t));
    }
}

void enlarge_plane(const uint8_t *src, int factor, uint8_t *dst, int stride) {
    const int width = SCREEN_WIDTH * factor;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t *in = src + y * SCREEN_WIDTH;
        uint8_t *row = dst + static_cast<ptrdiff_t>(y) * factor * stride;
        if (factor == 1) {
            memcpy(row, in, SCREEN_WIDTH);
            continue;
        }
        uint8_t *out = row;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            memset(out, in[x], factor);
            out += factor;
        }
        for (int r = 1; r < factor; ++r) memcpy(row + r * stride, row, width);
    }
}

int convert(Converter *c, const uint32_t *pixels, AVFrame *p) {
    // The encoder may still hold this picture's buffer.
    int err = av_frame_make_writable(p);
    if (err < 0) return err;
    const uint8_t *source[1] = {reinterpret_cast<const uint8_t *>(pixels)};
    int source_stride[1] = {SCREEN_WIDTH * 4};
    // The frame's corner on the canvas, plane by plane.
    uint8_t *at[4] = {};
    for (int i = 0; i < 4 && p->data[i]; ++i) {
        const bool chroma = (i == 1 || i == 2) && p->format == AV_PIX_FMT_YUV420P;
        const int bytes = p->format == AV_PIX_FMT_0RGB32                                   ? 4
                          : p->format == AV_PIX_FMT_BGR24 || p->format == AV_PIX_FMT_RGB24 ? 3
                                                                                           : 1;
        at[i] = p->data[i] + static_cast<ptrdiff_t>(chroma ? off_y / 2 : off_y) * p->linesize[i] +
                (chroma ? off_x / 2 : off_x) * bytes;
    }
    switch (conversion) {
    case TAKE_AS_IT_IS:
        enlarge(pixels, reinterpret_cast<uint32_t *>(at[0]), p->linesize[0] / 4);
        break;
    case CONVERT_THEN_ENLARGE: {
        const int strides[3] = {SCREEN_WIDTH, SCREEN_WIDTH, SCREEN_WIDTH};
        sws_scale(c->sws, source, source_stride, 0, SCREEN_HEIGHT, c->planes, strides);
        enlarge_plane(c->planes[0], frame_scale, at[0], p->linesize[0]);
        enlarge_plane(c->planes[1], chroma_factor, at[1], p->linesize[1]);
        enlarge_plane(c->planes[2], chroma_factor, at[2], p->linesize[2]);
        break;
    }
    case CONVERT_ENLARGED:
        if (frame_scale > 1) {
            enlarge(pixels, c->scratch, image_width);
            source[0] = reinterpret_cast<const uint8_t *>(c->scratch);
            source_stride[0] = image_width * 4;
        }
        sws_scale(c->sws, source, source_stride, 0, image_height, at, p->linesize);
        break;
    }
    return 0;
}

// Into the file, with its record for writing the file again. 0 on failure.
int write_packet(AVCodecContext *codec, AVStream *stream, AVPacket *p) {
    // An empty packet only brings a new header (FLAC's at the end),
    // which the file read back already holds.
    if (p->size > 0)
        records[codec == audio_codec ? 1 : 0].push_back(
            {p->pts, p->dts, p->duration, p->size, p->flags});
    av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    p->stream_index = stream->index;
    // Takes the packet's data over and leaves the packet blank.
    int err = av_interleaved_write_frame(muxer, p);
    if (err >= 0 && out_errno) err = AVERROR(out_errno);
    if (err < 0) {
        set_failure("cannot write", err);
        return 0;
    }
    return 1;
}

// Sends music (or, with none, the end of it) and writes every packet the
// encoder has ready; with mux_lock held. 0 on failure.
int encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame) {
    int err = avcodec_send_frame(codec, frame);
    if (err < 0) {
        set_failure("cannot encode", err);
        return 0;
    }
    for (;;) {
        err = avcodec_receive_packet(codec, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 1;
        if (err < 0) {
            set_failure("cannot encode", err);
            return 0;
        }
        if (!write_packet(codec, stream, packet)) return 0;
    }
}

// Encodes count sample frames from the FIFO, fewer only at the end.
int encode_audio_frame(int count) {
    int err = av_frame_make_writable(audio_frame);
    if (err < 0) {
        set_failure("cannot encode", err);
        return 0;
    }
    audio_frame->nb_samples = count;
    av_audio_fifo_read(audio_fifo, reinterpret_cast<void **>(audio_frame->data), count);
    audio_frame->pts = audio_pts;
    audio_pts += count;
    return encode(audio_codec, audio_stream, audio_frame);
}

// Sample frames at the encoder's rate that go with the first `frames`
// frames: as many as the mixer gives at its own rate, floor(frames x rate
// / fps), so that the music lasts as long as the pictures to the sample.
int64_t music_length(int64_t frames) {
    return av_rescale_rnd(frames, audio_codec->sample_rate, frame_rate, AV_ROUND_DOWN);
}

// Music into the encoder's sample format and rate, then out in the
// encoder's frame size; `frames` have been fed with this chunk. A
// resampler gives its last samples only when flushed (samples null): any
// beyond the pictures' length are dropped, and silence makes up for any
// short of it.
int feed_audio(const int16_t *samples, int count, int64_t frames) {
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples)};
    int got = swr_convert(resampler, resampled, resampled_capacity, samples ? in : nullptr,
                          samples ? count : 0);
    if (got < 0) {
        set_failure("cannot convert the music for", got);
        return 0;
    }
    const int64_t room = music_length(frames) - audio_queued;
    if (got > room) got = static_cast<int>(std::max<int64_t>(room, 0));
    if (got > 0) av_audio_fifo_write(audio_fifo, reinterpret_cast<void **>(resampled), got);
    audio_queued += got;
    if (!samples && room > got) {
        // At most a few samples, far under the room for one chunk.
        const int pad = static_cast<int>(std::min<int64_t>(room - got, resampled_capacity));
        av_samples_set_silence(resampled, 0, pad, audio_codec->ch_layout.nb_channels,
                               audio_codec->sample_fmt);
        av_audio_fifo_write(audio_fifo, reinterpret_cast<void **>(resampled), pad);
        audio_queued += pad;
    }
    while (av_audio_fifo_size(audio_fifo) >= audio_frame_size)
        if (!encode_audio_frame(audio_frame_size)) return 0;
    return 1;
}

// The end of the music: what the resampler and the FIFO still hold, then
// the encoder's last packets; `frames` were captured. With mux_lock held.
int flush_audio(int64_t frames) {
    if (!feed_audio(nullptr, 0, frames)) return 0;
    int rest = av_audio_fifo_size(audio_fifo);
    if (rest > 0) {
        if (!(audio_codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // Pad the last frame with silence for encoders that need whole ones.
            int pad = audio_frame_size - rest;
            av_samples_set_silence(resampled, 0, pad, audio_codec->ch_layout.nb_channels,
                                   audio_codec->sample_fmt);
            av_audio_fifo_write(audio_fifo, reinterpret_cast<void **>(resampled), pad);
            rest = audio_frame_size;
        }
        if (!encode_audio_frame(rest)) return 0;
    }
    return encode(audio_codec, audio_stream, nullptr);
}

// The piece a packet of a lane belongs to, in the capture's order.
int64_t piece_of(int lane, const AVPacket *p) {
    return p->pts / piece_frames * lane_count + lane;
}

// From a lane's numbers to the capture's: its j-th piece is piece
// j * lane_count + lane. A decoding time before the piece's first frame
// (the reordering delay) moves with the piece.
int64_t capture_time(int lane, int64_t piece_start_local, int64_t t) {
    const int64_t j = piece_start_local / piece_frames;
    return (j * lane_count + lane) * piece_frames + (t - j * piece_frames);
}

// Writes the lanes' packets that are next in the stream, piece by piece; a
// piece is complete once its lane has given a packet of a later piece, or
// has been flushed. With mux_lock held. 0 on failure.
int write_ready() {
    for (;;) {
        const int l = static_cast<int>(mux_piece % lane_count);
        Lane &lane = lanes[l];
        AVPacket *p = nullptr;
        bool done;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (lane.queue_head < lane.queue.size()) p = lane.queue[lane.queue_head];
            done = lane.done;
        }
        if (!p) {
            // A lane flushed without packets left: the pieces after it
            // have none either, unless another lane still gives some.
            if (!done) return 1;
            bool more = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                for (int i = 0; i < lane_count; ++i)
                    more = more || lanes[i].queue_head < lanes[i].queue.size() || !lanes[i].done;
            }
            if (!more) return 1;
            ++mux_piece;
            continue;
        }
        const int64_t piece = piece_of(l, p);
        if (piece > mux_piece) {
            ++mux_piece;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            ++lane.queue_head;
            if (lane.queue_head == lane.queue.size()) {
                lane.queue.clear();
                lane.queue_head = 0;
            }
        }
        bool ok = !has_failed();
        if (ok && piece < mux_piece) {
            // Encoders give one packet a frame, in order; anything else
            // cannot be put back together.
            set_failure("cannot encode", AVERROR_BUG);
            ok = false;
        }
        if (ok) {
            const int64_t start = p->pts / piece_frames * piece_frames;
            p->dts = capture_time(l, start, p->dts);
            p->pts = capture_time(l, start, p->pts);
            // Each picture lasts one frame; without it the last one gets no time.
            if (p->duration == 0) p->duration = 1;
            ok = write_packet(video_codec, video_stream, p);
        }
        av_packet_unref(p);
        {
            std::lock_guard<std::mutex> guard(lock);
            spare_packets.push_back(p);
        }
        if (!ok) return 0;
    }
}

// Sends a picture (or, with none, the end of the stream) to a lane's
// encoder and queues every packet it has ready. 0 on failure.
int encode_picture(Lane &lane, AVFrame *picture) {
    int err = avcodec_send_frame(lane.codec, picture);
    if (err < 0) {
        set_failure("cannot encode", err);
        return 0;
    }
    for (;;) {
        AVPacket *p = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!spare_packets.empty()) {
                p = spare_packets.back();
                spare_packets.pop_back();
            }
        }
        if (!p) p = av_packet_alloc();
        if (!p) {
            set_failure("cannot encode", AVERROR(ENOMEM));
            return 0;
        }
        err = avcodec_receive_packet(lane.codec, p);
        if (err < 0) {
            {
                std::lock_guard<std::mutex> guard(lock);
                spare_packets.push_back(p);
            }
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 1;
            set_failure("cannot encode", err);
            return 0;
        }
        std::lock_guard<std::mutex> guard(lock);
        lane.queue.push_back(p);
    }
}

// The next frame a lane takes after frame n: the next of its piece, or the
// first of its next piece.
int64_t next_frame_of_lane(int64_t n) {
    if ((n + 1) % piece_frames != 0) return n + 1;
    return n + 1 + (lane_count - 1) * piece_frames;
}

// Waits until slot of frame n holds it, or until the capture has ended
// short of it; returns the slot or none.
Slot *wait_for_frame(int64_t n) {
    Slot *s = &slots[n % slot_count];
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return s->frame == n || (stopping && n >= submit_seq); });
    return s->frame == n ? s : nullptr;
}

void let_go(Slot *s) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (--s->takers == 0) s->frame = -1;
    }
    changed.notify_all();
}

void lane_main(int l) {
    Lane &lane = lanes[l];
    int64_t local = 0; // the frame's number in this lane's stream
    for (int64_t n = l * piece_frames; n >= 0; n = next_frame_of_lane(n), ++local) {
        Slot *s = wait_for_frame(n);
        if (!s) break;
        bool ok = !has_failed(); // after a failure the rest is only drained
        if (ok) {
            const int err = convert(&lane.converter, s->pixels, lane.picture);
            if (err < 0) {
                set_failure("cannot convert a frame for", err);
                ok = false;
            }
        }
        // One lane takes the music frame by frame as it goes.
        if (ok && lane_count == 1) {
            std::lock_guard<std::mutex> guard(mux_lock);
            ok = feed_audio(s->samples, s->sample_count, n + 1);
        }
        if (ok) {
            lane.picture->pts = local;
            // Each piece starts on a key frame of its own.
            lane.picture->pict_type = lane_count > 1 && local % piece_frames == 0
                                          ? AV_PICTURE_TYPE_I
                                          : AV_PICTURE_TYPE_NONE;
            ok = encode_picture(lane, lane.picture);
        }
        let_go(s);
        if (ok) {
            std::lock_guard<std::mutex> guard(mux_lock);
            write_ready();
        }
    }
    bool ok = !has_failed();
    if (ok && lane_count == 1) {
        std::lock_guard<std::mutex> guard(mux_lock);
        ok = flush_audio(submit_seq);
    }
    if (ok) encode_picture(lane, nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        lane.done = true;
    }
    std::lock_guard<std::mutex> guard(mux_lock);
    if (!has_failed()) write_ready();
}

// With several lanes, the music goes in frame by frame on a thread of its own.
void audio_main() {
    int64_t n = 0;
    for (;; ++n) {
        Slot *s = wait_for_frame(n);
        if (!s) break;
        {
            std::lock_guard<std::mutex> guard(mux_lock);
            if (!has_failed()) feed_audio(s->samples, s->sample_count, n + 1);
        }
        let_go(s);
    }
    std::lock_guard<std::mutex> guard(mux_lock);
    if (!has_failed()) flush_audio(n);
}

int fail_open(ToolError *error, const char *what, int av_error) {
    char reason[AV_ERROR_MAX_STRING_SIZE + 128] = "";
    if (av_error) failure_reason(av_error, reason, sizeof reason);
    return tool_error(error, "%s %s%s%s", what, file_path, av_error ? ": " : "", reason);
}

void colour_tags(AVCodecContext *c) {
    c->color_primaries = AVCOL_PRI_BT709;
    // Players and video sites expect the BT.709 curve with the BT.709 matrix.
    c->color_trc = AVCOL_TRC_BT709;
    if (c->pix_fmt == AV_PIX_FMT_0RGB32 || c->pix_fmt == AV_PIX_FMT_GBRP) {
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
    } else {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    }
}

// The quality of each encoder: clean hard edges on the letters. H.264 for
// upload gets what video sites ask of it: a closed key-frame group of half
// a second and two B-frames; the others a key frame every two seconds.
void encoder_settings(AVCodecContext *c, const char *name, bool lossless, bool upload, int quality,
                      int fps) {
    void *p = c->priv_data;
    c->gop_size = 2 * fps;
    c->thread_count = 0; // as many as the machine has; the default is one
    const std::string crf = std::to_string(quality);
    if (!strcmp(name, "libx264") || !strcmp(name, "libx264rgb")) {
        // The upload's preset by measurement on the show's frames (the
        // README's table): veryfast at its lower CRF beats fast at 18 on
        // SSIM and PSNR in well under the CPU, for a somewhat larger file.
        av_opt_set(p, "preset", upload && !lossless ? "veryfast" : "fast", 0);
        if (lossless) {
            av_opt_set(p, "qp", "0", 0);
        } else {
            av_opt_set(p, "crf", crf.c_str(), 0);
        }
        if (upload && !lossless) {
            c->gop_size = std::max(1, fps / 2);
            c->max_b_frames = 2;
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        }
    } else if (!strcmp(name, "libvpx-vp9")) {
        c->bit_rate = 0;
        av_opt_set(p, "crf", crf.c_str(), 0);
        // The real-time search at speed 6 keeps the picture as close to the
        // frames as the good search at speed 4 did (SSIM 0.838 against 0.837
        // at CRF 24), at four times its speed: 1080 at 60 fps in real time.
        // The file is a quarter larger.
        av_opt_set(p, "deadline", "realtime", 0);
        av_opt_set(p, "cpu-used", "6", 0);
        av_opt_set(p, "row-mt", "1", 0);
    } else if (!strcmp(name, "ffv1")) {
        c->gop_size = 1;
        c->level = 3;
        av_opt_set(p, "slicecrc", "1", 0);
    }
}

AVPixelFormat pick_pixel_format(const AVCodec *codec, bool lossless, const VideoFormat &f) {
    if (!lossless) return !strcmp(f.extension, ".mkv") ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    // Lossless keeps RGB: the frame's own layout where the encoder takes it.
    const AVPixelFormat wanted[] = {AV_PIX_FMT_0RGB32, AV_PIX_FMT_GBRP, AV_PIX_FMT_BGR24,
                                    AV_PIX_FMT_RGB24};
    for (AVPixelFormat w : wanted)
        for (const AVPixelFormat *p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
            if (*p == w) return w;
    return AV_PIX_FMT_NONE;
}

// The format's rate, or the mixer's own, where the encoder takes it;
// otherwise the encoder's highest.
int pick_sample_rate(const AVCodec *codec, const VideoFormat &f) {
    const int wanted = f.audio_rate ? f.audio_rate : AUDIO_RATE;
    if (!codec->supported_samplerates) return wanted;
    int best = 0;
    for (const int *r = codec->supported_samplerates; *r; ++r) {
        if (*r == wanted) return wanted;
        if (*r > best) best = *r;
    }
    return best;
}

// The mixer's 44.1 kHz to the encoder's rate through SoX's resampler
// where this FFmpeg has it (very high quality, linear phase), else
// through libswresample's own filter made longer than its default.
int open_resampler(AVChannelLayout *stereo) {
    for (const bool soxr : {true, false}) {
        swr_free(&resampler);
        int err = swr_alloc_set_opts2(&resampler, &audio_codec->ch_layout, audio_codec->sample_fmt,
                                      audio_codec->sample_rate, stereo, AV_SAMPLE_FMT_S16,
                                      AUDIO_RATE, 0, nullptr);
        if (err < 0) return err;
        if (audio_codec->sample_rate != AUDIO_RATE) {
            if (soxr) {
                av_opt_set_int(resampler, "resampler", SWR_ENGINE_SOXR, 0);
                av_opt_set_double(resampler, "precision", 28, 0);
            } else {
                av_opt_set_int(resampler, "filter_size", 64, 0);
                av_opt_set_double(resampler, "cutoff", 0.97, 0);
            }
        }
        err = swr_init(resampler);
        if (err >= 0 || !soxr) return err;
    }
    return 0;
}

// How many encoders work side by side. An encoder alone keeps only part of
// a large machine busy, as each frame waits on parts of the one before;
// several on pieces of their own keep it all busy. The exact encoders keep
// one stream, as they always wrote it. RESULTRO_VIDEO_ENCODERS says how
// many, else one for every five cores. 0 when it says something else.
int pick_lane_count(bool lossless, int64_t piece, ToolError *error) {
    int n = static_cast<int>(std::thread::hardware_concurrency() / 5);
    if (const char *e = getenv("RESULTRO_VIDEO_ENCODERS"); e && *e) {
        char *end;
        errno = 0;
        const long given = strtol(e, &end, 10);
        if (*end || errno || given < 1 || given > MAX_LANES)
            return tool_error(error,
                              "RESULTRO_VIDEO_ENCODERS is '%s'; give a whole number from 1 to %d",
                              e, MAX_LANES);
        n = static_cast<int>(given);
    }
    if (lossless) return 1;
    n = std::clamp(n, 1, MAX_LANES);
    // The ring holds the frames between the first lane's piece and the last's.
    while (n > 1 && n * piece > MAX_RING) --n;
    return n;
}

// An encoder for the video as the format has it. 0 on failure.
AVCodecContext *open_video_encoder(const AVCodec *codec, const VideoFormat &f, bool lossless,
                                   int quality, int fps, bool pieces, ToolError *error) {
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) {
        fail_open(error, "out of memory for", 0);
        return nullptr;
    }
    c->width = out_width;
    c->height = out_height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = pick_pixel_format(codec, lossless, f);
    if (c->pix_fmt == AV_PIX_FMT_NONE) {
        tool_error(error, "cannot write %s: %s takes no RGB frames", file_path, codec->name);
        avcodec_free_context(&c);
        return nullptr;
    }
    colour_tags(c);
    encoder_settings(c, codec->name, lossless, !strcmp(f.muxer, "mp4"),
                     quality >= 0 ? quality : f.default_quality, fps);
    // A piece's first frame is a key frame from which it decodes alone.
    if (pieces && !strcmp(codec->name, "libx264")) av_opt_set(c->priv_data, "forced-idr", "1", 0);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(c, codec, nullptr);
    if (err < 0) {
        fail_open(error, "cannot start the video encoder for", err);
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

int open_video_stream(const VideoFormat &f, bool lossless, int quality, int fps, ToolError *error) {
    const char *name = lossless ? f.lossless_codec : f.video_codec;
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        return tool_error(error, "cannot write %s: this FFmpeg has no %s encoder", file_path, name);
    }
    video_stream = avformat_new_stream(muxer, nullptr);
    if (!video_stream) return fail_open(error, "out of memory for", 0);
    // Pieces of whole key-frame groups, about two seconds long.
    {
        AVCodecContext *probe = avcodec_alloc_context3(codec);
        if (!probe) return fail_open(error, "out of memory for", 0);
        encoder_settings(probe, name, lossless, !strcmp(f.muxer, "mp4"), 0, fps);
        const int64_t group = std::max(1, probe->gop_size);
        avcodec_free_context(&probe);
        const int64_t piece = group * std::max<int64_t>(1, 2 * fps / group);
        lane_count = pick_lane_count(lossless, piece, error);
        if (!lane_count) return 0;
        piece_frames = lane_count > 1 ? piece : INT64_MAX;
    }
    for (int i = 0; i < lane_count; ++i) {
        lanes[i].codec =
            open_video_encoder(codec, f, lossless, quality, fps, lane_count > 1, error);
        if (!lanes[i].codec) return 0;
    }
    video_codec = lanes[0].codec;
    video_stream->time_base = video_codec->time_base;
    // Matroska states a frame's duration from it.
    video_stream->avg_frame_rate = video_codec->framerate;
    int err = avcodec_parameters_from_context(video_stream->codecpar, video_codec);
    if (err < 0) return fail_open(error, "cannot write", err);
    AVPixelFormat pf = video_codec->pix_fmt;
    if (pf == AV_PIX_FMT_0RGB32) {
        conversion = TAKE_AS_IT_IS;
    } else if (pf == AV_PIX_FMT_YUV444P || (pf == AV_PIX_FMT_YUV420P && frame_scale % 2 == 0)) {
        // At an even scale every 2 x 2 colour block lies inside one pixel.
        conversion = CONVERT_THEN_ENLARGE;
        chroma_factor = pf == AV_PIX_FMT_YUV444P ? frame_scale : frame_scale / 2;
    } else {
        conversion = CONVERT_ENLARGED;
    }
    return 1;
}

int open_audio_stream(const VideoFormat &f, ToolError *error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(f.audio_codec);
    if (!codec) {
        return tool_error(error, "cannot write %s: this FFmpeg has no %s encoder", file_path,
                          f.audio_codec);
    }
    audio_stream = avformat_new_stream(muxer, nullptr);
    audio_codec = avcodec_alloc_context3(codec);
    if (!audio_stream || !audio_codec) return fail_open(error, "out of memory for", 0);
    audio_codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio_codec->sample_rate = pick_sample_rate(codec, f);
    audio_codec->bit_rate = f.audio_bit_rate;
    // The default search stops short of the rate asked for (310 kbit/s of
    // 384 on the shipped music); this one spends it.
    if (!strcmp(f.audio_codec, "aac")) av_opt_set(audio_codec->priv_data, "aac_coder", "fast", 0);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&audio_codec->ch_layout, &stereo);
    audio_codec->time_base = AVRational{1, audio_codec->sample_rate};
    audio_stream->time_base = audio_codec->time_base;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        audio_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(audio_codec, codec, nullptr);
    if (err < 0) return fail_open(error, "cannot start the audio encoder for", err);
    err = avcodec_parameters_from_context(audio_stream->codecpar, audio_codec);
    if (err < 0) return fail_open(error, "cannot write", err);

    audio_frame_size = audio_codec->frame_size > 0 ? audio_codec->frame_size : 1024;
    err = open_resampler(&stereo);
    if (err < 0) return fail_open(error, "cannot convert the music for", err);
    // Room for the largest chunk after resampling, and for padding one frame.
    resampled_capacity = static_cast<int>(av_rescale_rnd(MAX_CHUNK, audio_codec->sample_rate,
                                                         AUDIO_RATE, AV_ROUND_UP)) +
                         audio_frame_size + 64;
    err =
        av_samples_alloc_array_and_samples(&resampled, nullptr, audio_codec->ch_layout.nb_channels,
                                           resampled_capacity, audio_codec->sample_fmt, 0);
    audio_fifo = av_audio_fifo_alloc(audio_codec->sample_fmt, audio_codec->ch_layout.nb_channels,
                                     resampled_capacity + audio_frame_size);
    audio_frame = av_frame_alloc();
    if (err < 0 || !audio_fifo || !audio_frame) return fail_open(error, "out of memory for", 0);
    audio_frame->format = audio_codec->sample_fmt;
    av_channel_layout_copy(&audio_frame->ch_layout, &audio_codec->ch_layout);
    audio_frame->sample_rate = audio_codec->sample_rate;
    audio_frame->nb_samples = audio_frame_size;
    err = av_frame_get_buffer(audio_frame, 0);
    if (err < 0) return fail_open(error, "out of memory for", err);
    return 1;
}

int start_pipeline(ToolError *error) {
    // Room for the frames from the oldest a lane is still to take to the
    // newest another one is working on, and a few for the frame loop.
    slot_count = lane_count > 1 ? static_cast<int>(lane_count * piece_frames) + 8 : 12;
    sample_room = AUDIO_RATE / frame_rate + 2;
    slots = new Slot[slot_count];
    for (int i = 0; i < slot_count; ++i) {
        slots[i].pixels = new uint32_t[FRAME_PIXELS];
        slots[i].samples = new int16_t[static_cast<size_t>(sample_room) * AUDIO_CHANNELS];
    }
    for (int i = 0; i < lane_count; ++i) {
        Lane &lane = lanes[i];
        lane.queue.clear();
        lane.queue_head = 0;
        lane.done = false;
        AVFrame *picture = lane.picture = av_frame_alloc();
        if (!picture) return fail_open(error, "out of memory for", 0);
        picture->format = video_codec->pix_fmt;
        picture->width = out_width;
        picture->height = out_height;
        int err = av_frame_get_buffer(picture, 0);
        // The canvas around the frame stays black; nothing draws there.
        if (err >= 0) {
            ptrdiff_t strides[4];
            for (int k = 0; k < 4; ++k) strides[k] = picture->linesize[k];
            err = av_image_fill_black(picture->data, strides, video_codec->pix_fmt,
                                      video_codec->color_range, out_width, out_height);
        }
        if (err < 0) return fail_open(error, "out of memory for", err);
        Converter &c = lane.converter;
        if (conversion == TAKE_AS_IT_IS) continue;
        int w = image_width, h = image_height;
        AVPixelFormat to = video_codec->pix_fmt;
        if (conversion == CONVERT_THEN_ENLARGE) {
            w = SCREEN_WIDTH;
            h = SCREEN_HEIGHT;
            to = AV_PIX_FMT_YUV444P;
            for (uint8_t *&plane : c.planes) plane = new uint8_t[FRAME_PIXELS];
        } else if (frame_scale > 1) {
            c.scratch = new uint32_t[static_cast<size_t>(image_width) * image_height];
        }
        // Area averaging keeps the subsampled colour of a block inside the block.
        c.sws = sws_getContext(w, h, AV_PIX_FMT_0RGB32, w, h, to, SWS_AREA | SWS_ACCURATE_RND,
                               nullptr, nullptr, nullptr);
        if (!c.sws) return fail_open(error, "cannot convert the frames for", 0);
        if (video_codec->colorspace == AVCOL_SPC_BT709) {
            const int *coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(c.sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, coefficients, 0,
                                     0, 1 << 16, 1 << 16);
        }
    }
    submit_seq = audio_seq = 0;
    mux_piece = 0;
    stopping = failed = false;
    first_error = ToolError();
    audio_pts = audio_queued = 0;
    // The music may run ahead of the pieces still being encoded: the
    // muxer waits for the video however far behind it is.
    if (lane_count > 1) muxer->max_interleave_delta = 0;
    for (int i = 0; i < lane_count; ++i) lanes[i].thread = std::thread(lane_main, i);
    if (lane_count > 1) audio_thread = std::thread(audio_main);
    return 1;
}

void release() {
    if (slots) {
        for (int i = 0; i < slot_count; ++i) {
            delete[] slots[i].pixels;
            delete[] slots[i].samples;
        }
        delete[] slots;
        slots = nullptr;
    }
    for (Lane &lane : lanes) {
        Converter &c = lane.converter;
        sws_freeContext(c.sws);
        c.sws = nullptr;
        delete[] c.scratch;
        c.scratch = nullptr;
        for (uint8_t *&plane : c.planes) {
            delete[] plane;
            plane = nullptr;
        }
        av_frame_free(&lane.picture);
        for (size_t i = lane.queue_head; i < lane.queue.size(); ++i) av_packet_free(&lane.queue[i]);
        lane.queue.clear();
        lane.queue_head = 0;
        avcodec_free_context(&lane.codec);
    }
    for (AVPacket *&p : spare_packets) av_packet_free(&p);
    spare_packets.clear();
    video_codec = nullptr;
    avcodec_free_context(&audio_codec);
    av_frame_free(&audio_frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    if (audio_fifo) av_audio_fifo_free(audio_fifo);
    audio_fifo = nullptr;
    if (resampled) av_freep(&resampled[0]);
    av_freep(&resampled);
    if (muxer && muxer->pb) {
        av_freep(&muxer->pb->buffer);
        avio_context_free(&muxer->pb);
    }
    avformat_free_context(muxer);
    muxer = nullptr;
    if (out_file) fclose(out_file);
    out_file = nullptr;
}

// Removes the file being written when it holds no frame, unless it is a
// stream (a pipe or a device), which cannot be taken back.
void remove_unplayable() {
    if (out_streamed) return;
    std::error_code ec;
    if (std::filesystem::is_regular_file(utf8_path(file_path), ec))
        std::filesystem::remove(utf8_path(file_path), ec);
}

// The file, through the writer above.
int open_file(ToolError *error) {
    out_file = fopen(file_path, "wb");
    if (!out_file) {
        return tool_error(error, "cannot create %s: %s", file_path, strerror(errno));
    }
    setvbuf(out_file, nullptr, _IONBF, 0); // the muxer buffers
    out_pos = out_end = 0;
    out_errno = 0;
    // A pipe cannot seek: the muxer is told so and writes a stream that
    // never goes back (Matroska without its index).
    out_streamed = seek64(out_file, 0, SEEK_CUR) != 0;
    auto *buffer = static_cast<unsigned char *>(av_malloc(IO_BUFFER_SIZE));
    muxer->pb = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 1, nullptr, nullptr, file_write,
                                            out_streamed ? nullptr : file_seek)
                       : nullptr;
    if (!muxer->pb) {
        av_free(buffer);
        return fail_open(error, "out of memory for", 0);
    }
    fragment_at = first_fragment_at = torn_at = -1;
    torn = false;
    muxer->pb->write_data_type = file_write_marked;
    return 1;
}

// The default style of a 3GPP timed text track: centred at the bottom,
// white on transparent, 18 pixels, one font.
const uint8_t MOV_TEXT_STYLE[] = {
    0, 0,    0, 0,                                              // display flags
    1, 0xff,                                                    // centred, at the bottom
    0, 0,    0, 0,                                              // background
    0, 0,    0, 0,  0,   0,   0,   0,                           // text box: the whole picture
    0, 0,    0, 0,  0,   1,   0,   18,  0xff, 0xff, 0xff, 0xff, // style: font 1, 18 px, white
    0, 0,    0, 18, 'f', 't', 'a', 'b', 0,    1,    0,    1,    5, 'S', 'e', 'r', 'i', 'f'};

// One caption as its codec carries it.
int caption_packet(AVCodecID codec, const Cue &cue, AVPacket *p) {
    const std::string text = codec == AV_CODEC_ID_WEBVTT ? vtt_text(cue.text) : cue.text;
    const size_t head = codec == AV_CODEC_ID_MOV_TEXT ? 2 : 0;
    int err = av_new_packet(p, static_cast<int>(head + text.size()));
    if (err < 0) return err;
    if (head) {
        p->data[0] = static_cast<uint8_t>(text.size() >> 8);
        p->data[1] = static_cast<uint8_t>(text.size());
    }
    memcpy(p->data + head, text.data(), text.size());
    if (codec == AV_CODEC_ID_MOV_TEXT) {
        p->pts = p->dts = cue.start;
        p->duration = cue.end - cue.start;
    } else {
        // Whole milliseconds, so that a caption ends where the next starts.
        p->pts = p->dts = frame_ms(cue.start, frame_rate);
        p->duration = frame_ms(cue.end, frame_rate) - p->pts;
    }
    p->flags = AV_PKT_FLAG_KEY;
    return 0;
}

int add_chapters(AVFormatContext *out, const std::vector<Chapter> &chapters) {
    if (chapters.empty()) return 0;
    auto **list = static_cast<AVChapter **>(av_calloc(chapters.size(), sizeof(AVChapter *)));
    if (!list) return AVERROR(ENOMEM);
    out->chapters = list;
    for (const Chapter &c : chapters) {
        auto *chapter = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return AVERROR(ENOMEM);
        list[out->nb_chapters] = chapter;
        chapter->id = out->nb_chapters++;
        chapter->time_base = AVRational{1, frame_rate};
        chapter->start = c.start;
        chapter->end = c.end;
        av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
    }
    return 0;
}

// Makes sure what is written is on the disk before it replaces anything.
void sync_path(const char *path) {
#ifndef _WIN32
    int fd = open(path, O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)path;
#endif
}

// The name the finished file is written under before it replaces the first.
std::string finishing_name(long pid) {
    return std::string(file_path) + ".part-" + std::to_string(pid);
}

// A capture killed while it finished its file left a copy under a
// temporary name; one whose process is gone is of no use to anyone.
void remove_stale_copies() {
#ifndef _WIN32
    std::error_code ec;
    const std::filesystem::path path(file_path);
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    const std::string prefix = path.filename().string() + ".part-";
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const long pid = std::stol(digits);
        if (pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            std::filesystem::remove(entry.path(), ec);
    }
#endif
}

// Writes the capture again, from its packets, with the subtitle track,
// the chapters and the names, and the index at the front; the new file
// replaces the first only once it is complete and on the disk. 1 on
// success; otherwise the first file stays as it is.
int rewrite_with_extras(const VideoExtras &x) {
    const std::string temp = finishing_name(getpid());
    AVFormatContext *in = nullptr, *out = nullptr;
    AVPacket *p = av_packet_alloc(), *c = av_packet_alloc(); // a frame read back; a caption
    AVDictionary *in_options = nullptr, *out_options = nullptr;
    const bool mp4 = !strcmp(format->muxer, "mp4");
    // The samples as stored, without the edits that hide the encoders' delay.
    av_dict_set(&in_options, "ignore_editlist", "1", 0);
    int err = p && c ? avformat_open_input(&in, file_path, nullptr, &in_options) : AVERROR(ENOMEM);
    av_dict_free(&in_options);
    const char *what = "cannot read back";
    int map[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    size_t next[2] = {0, 0};
    size_t cue = 0;
    const std::vector<Cue> &cues = *x.cues;
    AVStream *streams[3] = {};
    const AVRational caption_base = mp4 ? AVRational{1, frame_rate} : AVRational{1, 1000};
    AVCodecID text_codec = mp4                              ? AV_CODEC_ID_MOV_TEXT
                           : !strcmp(format->muxer, "webm") ? AV_CODEC_ID_WEBVTT
                                                            : AV_CODEC_ID_SUBRIP;
    // The next caption, into the file where it falls among the rest.
    const auto write_cue = [&] {
        int got = caption_packet(text_codec, cues[cue++], c);
        if (got < 0) return got;
        c->stream_index = streams[2]->index;
        av_packet_rescale_ts(c, caption_base, streams[2]->time_base);
        return av_interleaved_write_frame(out, c);
    };
    if (err >= 0) {
        for (unsigned i = 0; i < in->nb_streams && i < 8; ++i) {
            const AVMediaType type = in->streams[i]->codecpar->codec_type;
            map[i] = type == AVMEDIA_TYPE_VIDEO ? 0 : type == AVMEDIA_TYPE_AUDIO ? 1 : -1;
        }
        what = "cannot write";
        err = avformat_alloc_output_context2(&out, nullptr, format->muxer, temp.c_str());
    }
    if (err >= 0) {
        AVCodecContext *codecs[2] = {video_codec, audio_codec};
        for (int i = 0; i < 2 && err >= 0; ++i) {
            streams[i] = avformat_new_stream(out, nullptr);
            if (!streams[i]) err = AVERROR(ENOMEM);
            if (err >= 0) err = avcodec_parameters_from_context(streams[i]->codecpar, codecs[i]);
            if (err >= 0) streams[i]->time_base = codecs[i]->time_base;
        }
        // The packets read back are in the stored form, and so is its header.
        for (unsigned i = 0; i < in->nb_streams && i < 8 && err >= 0; ++i) {
            const AVCodecParameters *stored = in->streams[i]->codecpar;
            AVCodecParameters *par = map[i] >= 0 ? streams[map[i]]->codecpar : nullptr;
            if (!par || stored->extradata_size <= 0) continue;
            av_freep(&par->extradata);
            par->extradata_size = 0;
            par->extradata = static_cast<uint8_t *>(
                av_mallocz(stored->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par->extradata) {
                err = AVERROR(ENOMEM);
                break;
            }
            memcpy(par->extradata, stored->extradata, stored->extradata_size);
            par->extradata_size = stored->extradata_size;
        }
        if (err >= 0) streams[0]->avg_frame_rate = AVRational{frame_rate, 1};
        if (err >= 0 && !cues.empty()) {
            streams[2] = avformat_new_stream(out, nullptr);
            if (!streams[2]) err = AVERROR(ENOMEM);
        }
        if (err >= 0 && streams[2]) {
            AVCodecParameters *par = streams[2]->codecpar;
            par->codec_type = AVMEDIA_TYPE_SUBTITLE;
            par->codec_id = text_codec;
            streams[2]->time_base = caption_base;
            if (text_codec == AV_CODEC_ID_MOV_TEXT) {
                par->extradata = static_cast<uint8_t *>(
                    av_mallocz(sizeof MOV_TEXT_STYLE + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!par->extradata) err = AVERROR(ENOMEM);
                if (err >= 0) memcpy(par->extradata, MOV_TEXT_STYLE, sizeof MOV_TEXT_STYLE);
                par->extradata_size = sizeof MOV_TEXT_STYLE;
            }
            av_dict_set(&streams[2]->metadata, "title", "Texts on screen", 0);
            // Each container takes its own form of the three-letter code.
            if (x.language)
                av_dict_set(&streams[2]->metadata, "language",
                            mp4 ? x.language->terminology : x.language->bibliographic, 0);
        }
    }
    if (err >= 0) err = add_chapters(out, *x.chapters);
    if (err >= 0) {
        if (x.title && *x.title) av_dict_set(&out->metadata, "title", x.title, 0);
        if (x.artist && *x.artist) av_dict_set(&out->metadata, "artist", x.artist, 0);
        // So that an outdated copy can be told from the night's own.
        if (x.build && *x.build) av_dict_set(&out->metadata, "comment", x.build, 0);
        if (mp4) {
            av_dict_set(&out_options, "movflags", "+faststart", 0);
            // A movie time scale that states every frame and every sample exactly.
            const int64_t rate = audio_codec->sample_rate;
            const int64_t scale = rate / av_gcd(rate, frame_rate) * frame_rate;
            av_dict_set_int(&out_options, "movie_timescale", scale <= INT32_MAX ? scale : rate, 0);
        }
        err = avio_open(&out->pb, temp.c_str(), AVIO_FLAG_WRITE);
    }
    if (err >= 0) err = avformat_write_header(out, &out_options);
    av_dict_free(&out_options);
    bool header_written = err >= 0;
    while (err >= 0) {
        err = av_read_frame(in, p);
        if (err == AVERROR_EOF) {
            err = 0;
            break;
        }
        if (err < 0) {
            what = "cannot read back";
            break;
        }
        const int s = p->stream_index < 8 ? map[p->stream_index] : -1;
        if (s < 0) {
            av_packet_unref(p);
            continue;
        }
        // H.264 is stored with lengths in place of start codes: only the
        // music's packets keep the encoder's size.
        if (next[s] >= records[s].size() || (s == 1 && records[s][next[s]].size != p->size)) {
            what = "cannot read back";
            err = AVERROR_INVALIDDATA;
            break;
        }
        const PacketRecord &r = records[s][next[s]++];
        AVCodecContext *codec = s == 0 ? video_codec : audio_codec;
        while (streams[2] && cue < cues.size() &&
               av_compare_ts(cues[cue].start, AVRational{1, frame_rate}, r.dts, codec->time_base) <=
                   0) {
            err = write_cue();
            if (err < 0) break;
        }
        if (err < 0) break;
        p->pts = r.pts;
        p->dts = r.dts;
        p->duration = r.duration;
        p->flags = r.flags;
        p->pos = -1;
        av_packet_rescale_ts(p, codec->time_base, streams[s]->time_base);
        p->stream_index = streams[s]->index;
        err = av_interleaved_write_frame(out, p);
    }
    while (err >= 0 && streams[2] && cue < cues.size()) err = write_cue();
    if (err >= 0 && (next[0] != records[0].size() || next[1] != records[1].size())) {
        what = "cannot read back";
        err = AVERROR_INVALIDDATA;
    }
    if (header_written) {
        int end = av_write_trailer(out);
        if (err >= 0) err = end;
    }
    if (out && out->pb) {
        int closed = avio_closep(&out->pb);
        if (err >= 0) err = closed;
    }
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&p);
    av_packet_free(&c);
    if (err >= 0) {
        sync_path(temp.c_str());
        if (rename(temp.c_str(), file_path) != 0) err = AVERROR(errno);
    }
    if (err < 0) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        // The first file is whole and plays: say so, and what it lacks.
        char reason[AV_ERROR_MAX_STRING_SIZE + 128] = "";
        failure_reason(err, reason, sizeof reason);
        std::lock_guard<std::mutex> guard(lock);
        if (!failed)
            tool_error(&first_error,
                       "%s is complete and plays, but without its captions, chapters and names: "
                       "adding them failed (%s: %s); make room and capture again for them",
                       file_path, what, reason);
        failed = true;
        return 0;
    }
    const std::string dir = std::filesystem::path(file_path).parent_path().string();
    sync_path(dir.empty() ? "." : dir.c_str());
    return 1;
}

} // namespace

int video_open(const char *path, int format_index, const VideoSettings &settings,
               ToolError *error) {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(keep_library_error);
    library_said[0] = 0;
    snprintf(file_path, sizeof file_path, "%s", path);
    const VideoFormat &f = video_formats[format_index];
    format = &f;
    frame_rate = settings.fps;
    records[0].clear();
    records[1].clear();
    frame_scale = settings.scale;
    image_width = SCREEN_WIDTH * frame_scale;
    image_height = SCREEN_HEIGHT * frame_scale;
    out_width = settings.canvas_width ? settings.canvas_width : image_width;
    out_height = settings.canvas_height ? settings.canvas_height : image_height;
    off_x = (out_width - image_width) / 2 & ~1;
    off_y = (out_height - image_height) / 2 & ~1;
    int err = avformat_alloc_output_context2(&muxer, nullptr, f.muxer, path);
    packet = av_packet_alloc();
    if (err < 0 || !muxer || !packet) {
        release();
        return tool_error(error, "cannot write %s: no %s muxer in this FFmpeg", path, f.muxer);
    }
    if (!open_video_stream(f, settings.lossless, settings.quality, settings.fps, error) ||
        !open_audio_stream(f, error)) {
        release();
        return 0;
    }
    if (!open_file(error)) {
        release();
        return 0;
    }
    if (!out_streamed) remove_stale_copies();
    AVDictionary *options = nullptr;
    if (!strcmp(f.muxer, "mp4")) {
        // Fragments, each written whole as soon as it is cut; the index at
        // the front comes when the capture is finished.
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof+delay_moov", 0);
        av_dict_set_int(&options, "frag_duration", FRAGMENT_US, 0);
        muxer->flush_packets = 1;
    }
    err = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    if (err >= 0 && out_errno) err = AVERROR(out_errno);
    if (err < 0) {
        fail_open(error, "cannot write", err);
        release();
        remove_unplayable();
        return 0;
    }
    if (!start_pipeline(error)) {
        av_write_trailer(muxer);
        release();
        remove_unplayable();
        return 0;
    }
    return 1;
}

int video_submit(const uint32_t *pixels, const int16_t *samples, int count) {
    Slot &s = slots[submit_seq % slot_count];
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&s] { return s.takers == 0 || failed; });
        if (failed) return 0;
    }
    // A frame's music never passes its share of the mixer's rate.
    count = std::clamp(count, 0, sample_room);
    memcpy(s.pixels, pixels, FRAME_PIXELS * sizeof(uint32_t));
    if (count > 0) memcpy(s.samples, samples, static_cast<size_t>(count) * AUDIO_BYTES_PER_FRAME);
    s.sample_count = count;
    {
        std::lock_guard<std::mutex> guard(lock);
        s.takers = lane_count > 1 ? 2 : 1;
        s.frame = submit_seq;
        ++submit_seq;
    }
    changed.notify_all();
    return 1;
}

int video_finish(const VideoExtras *extras, ToolError *error) {
    if (!muxer) return 1;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    for (int i = 0; i < lane_count; ++i) lanes[i].thread.join();
    if (audio_thread.joinable()) audio_thread.join();
    {
        std::lock_guard<std::mutex> guard(mux_lock);
        const bool ok = !has_failed();
        if (ok) write_ready();
        // The index goes in also after a failure, so that what was written
        // before stays playable.
        int err = av_write_trailer(muxer);
        if (ok && err < 0) set_failure("cannot write", err);
        avio_flush(muxer->pb);
        if (out_errno) set_failure("cannot write", AVERROR(out_errno));
    }
    if (out_file && fclose(out_file) != 0) set_failure("cannot write", AVERROR(errno));
    out_file = nullptr;
    // A video without a frame is of no use, and not every container can
    // even describe one: also when frames were given but the encoder
    // failed before it wrote the first.
    const bool fragments = !strcmp(format->muxer, "mp4");
    const bool some_whole = first_fragment_at >= 0 && torn_at > first_fragment_at;
    if (fragments && torn && some_whole && !out_streamed) {
        std::error_code ec;
        std::filesystem::resize_file(utf8_path(file_path), static_cast<uintmax_t>(torn_at), ec);
    }
    if (records[0].empty() || (fragments && torn && !some_whole)) {
        remove_unplayable();
    } else if (extras && !failed && !out_streamed) {
        // A stream cannot be read back: it goes without captions.
        rewrite_with_extras(*extras);
    }
    bool ok = !failed;
    if (!ok) *error = first_error;
    release();
    return ok ? 1 : 0;
}
