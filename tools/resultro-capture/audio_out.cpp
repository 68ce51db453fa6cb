// The capture tool's music: a libmikmod driver that mixes on demand, and the WAV file.
#include "audio_out.h"

#include <mikmod.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/music.h"

namespace {

FILE *wav_file = nullptr;
char *wav_path = nullptr;
char *wav_buffer = nullptr;
uint64_t wav_frames = 0;
bool wav_failed = false;
bool wav_streamed = false; // to a pipe: the header is written once
int wav_errno = 0;

constexpr size_t WAV_BUFFER_SIZE = 1 << 20;
// A RIFF file counts its size in 32 bits.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / AUDIO_BYTES_PER_FRAME;

BOOL capture_is_present() {
    return 1;
}

void put16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

bool little_endian() {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

MDRIVER capture_driver =
    music_mixer_driver({"Capture", "resultro-capture mixer driver", "capture", capture_is_present,
                        nullptr, nullptr, nullptr, nullptr, nullptr});

void audio_mix(int16_t *samples, int count) {
    if (count <= 0) return;
    VC_WriteBytes(reinterpret_cast<SBYTE *>(samples),
                  static_cast<ULONG>(count) * AUDIO_BYTES_PER_FRAME);
}

void wav_header(unsigned char h[44], uint32_t frames) {
    uint32_t data_bytes = frames * AUDIO_BYTES_PER_FRAME;
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, AUDIO_CHANNELS);
    put32(h + 24, AUDIO_RATE);
    put32(h + 28, AUDIO_RATE * AUDIO_BYTES_PER_FRAME);
    put16(h + 32, AUDIO_BYTES_PER_FRAME);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

int wav_open(const char *path, uint64_t expected_frames, ToolError *error) {
    wav_file = fopen(path, "wb");
    if (!wav_file) {
        return tool_error(error, "cannot create %s: %s", path, strerror(errno));
    }
    wav_path = strdup(path);
    wav_buffer = static_cast<char *>(malloc(WAV_BUFFER_SIZE));
    if (wav_buffer) setvbuf(wav_file, wav_buffer, _IOFBF, WAV_BUFFER_SIZE);
    // A pipe is written once, front to back: its header tells the span's
    // length now, as there is no going back to it.
    wav_streamed = fseek(wav_file, 0, SEEK_CUR) != 0;
    unsigned char header[44];
    wav_header(header,
               wav_streamed ? static_cast<uint32_t>(std::min(expected_frames, WAV_MAX_FRAMES)) : 0);
    wav_frames = 0;
    wav_failed = fwrite(header, sizeof header, 1, wav_file) != 1;
    wav_errno = wav_failed ? errno : 0;
    return 1;
}

int wav_write(const int16_t *samples, int count) {
    if (!wav_file || wav_failed) return 0;
    if (count <= 0) return 1;
    size_t values = static_cast<size_t>(count) * AUDIO_CHANNELS;
    size_t written;
    if (little_endian()) {
        written = fwrite(samples, sizeof(int16_t), values, wav_file);
    } else {
        written = 0;
        for (size_t i = 0; i < values; ++i) {
            unsigned char b[2];
            put16(b, static_cast<uint16_t>(samples[i]));
            if (fwrite(b, 2, 1, wav_file) != 1) break;
            ++written;
        }
    }
    if (written != values) {
        wav_failed = true;
        wav_errno = errno;
        return 0;
    }
    wav_frames += static_cast<uint64_t>(count);
    if (wav_frames > WAV_MAX_FRAMES) {
        wav_failed = true;
        wav_errno = EFBIG;
        return 0;
    }
    return 1;
}

namespace {

// The size of an open file and cutting it, through its own handle: the
// Windows runtime refuses some resizes through the file's name.
#ifdef _WIN32
int64_t open_file_size(FILE *file) {
    return _filelengthi64(_fileno(file));
}
bool cut_open_file(FILE *file, int64_t size) {
    return _chsize_s(_fileno(file), size) == 0;
}
#else
int64_t open_file_size(FILE *file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
bool cut_open_file(FILE *file, int64_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}
#endif

// After a failed write: the header gets the count of whole sample frames
// that reached the disk, and a part of a frame after them is cut, so the
// file plays and its header matches what it holds. A file that already
// ends on a whole frame (a full disk usually stops at a block) is not
// resized at all.
void mend_after_failure() {
    FILE *file = fopen(wav_path, "r+b");
    if (!file) return;
    const int64_t size = open_file_size(file);
    if (size >= 44) {
        uint64_t frames = static_cast<uint64_t>(size - 44) / AUDIO_BYTES_PER_FRAME;
        if (frames > WAV_MAX_FRAMES) frames = WAV_MAX_FRAMES;
        if (frames > wav_frames) frames = wav_frames;
        const int64_t whole = static_cast<int64_t>(44 + frames * AUDIO_BYTES_PER_FRAME);
        // Should the cut fail, the header still counts only the whole frames.
        if (size != whole) cut_open_file(file, whole);
        unsigned char header[44];
        wav_header(header, static_cast<uint32_t>(frames));
        if (fseek(file, 0, SEEK_SET) == 0) fwrite(header, sizeof header, 1, file);
    }
    fclose(file);
}

} // namespace

int wav_finish(ToolError *error) {
    if (!wav_file) return 1;
    bool ok = !wav_failed;
    if (ok && !wav_streamed) {
        unsigned char header[44];
        wav_header(header, static_cast<uint32_t>(wav_frames));
        ok = fflush(wav_file) == 0 && fseek(wav_file, 0, SEEK_SET) == 0 &&
             fwrite(header, sizeof header, 1, wav_file) == 1;
        if (!ok) wav_errno = errno;
    }
    if (ok && wav_streamed && fflush(wav_file) != 0) {
        ok = false;
        wav_errno = errno;
    }
    if (fclose(wav_file) != 0 && ok) {
        ok = false;
        wav_errno = errno;
    }
    wav_file = nullptr;
    if (!ok) {
        if (!wav_streamed) mend_after_failure();
        tool_error(error, "cannot write %s: %s", wav_path, strerror(wav_errno ? wav_errno : EIO));
    }
    free(wav_path);
    free(wav_buffer);
    wav_path = nullptr;
    wav_buffer = nullptr;
    return ok ? 1 : 0;
}
