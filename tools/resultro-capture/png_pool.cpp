// The PNG writer pool: worker threads that encode and write frames.
#include "png_pool.h"

#include <libdeflate.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/screen.h"
#include "paths.h"

namespace {

constexpr int FRAME_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int MAX_WORKERS = 64;

// Per-thread encoder state, made once for the frame size: the filtered
// rows, the compressor and room for the largest file it can make.
struct Encoder {
    libdeflate_compressor *compressor = nullptr;
    unsigned char *rows = nullptr; // each row a filter byte (none), then RGB
    size_t rows_size = 0;
    unsigned char *data = nullptr; // the whole file
    size_t size = 0;
    size_t capacity = 0;
    int scale = 0;
    char message[256];
};

struct Slot {
    uint32_t *pixels = nullptr;
    int64_t index = 0;
};

char out_dir[TOOL_PATH_MAX];
int frame_scale = 1;
int worker_count = 0;
int slot_count = 0;
std::thread *workers = nullptr;
Slot *slots = nullptr;

// Two rings of slot numbers, both as long as the slot array: slots free
// for the frame loop, and slots queued for the workers.
int *free_ring = nullptr;
int free_head = 0, free_len = 0;
int *ready_ring = nullptr;
int ready_head = 0, ready_len = 0;
bool stopping = false;
bool failed = false;
ToolError first_error;

std::mutex lock;
std::condition_variable slot_freed;
std::condition_variable frame_ready;

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t CHUNK_COST = 12; // length, type and CRC around a chunk's data

void free_encoder(Encoder *enc) {
    libdeflate_free_compressor(enc->compressor);
    free(enc->rows);
    free(enc->data);
    *enc = Encoder();
}

// Level 1, as fast as it goes: the frames are an intermediate for a video
// encoder, and libdeflate's level 1 still packs them tighter than zlib's.
bool make_encoder(Encoder *enc, int scale) {
    if (enc->scale == scale) return true;
    free_encoder(enc);
    enc->compressor = libdeflate_alloc_compressor(1);
    enc->rows_size = (1 + static_cast<size_t>(SCREEN_WIDTH) * scale * 3) * SCREEN_HEIGHT * scale;
    enc->rows = static_cast<unsigned char *>(malloc(enc->rows_size));
    if (enc->compressor) {
        enc->capacity = sizeof SIGNATURE + 3 * CHUNK_COST + 13 +
                        libdeflate_zlib_compress_bound(enc->compressor, enc->rows_size);
        enc->data = static_cast<unsigned char *>(malloc(enc->capacity));
    }
    if (!enc->compressor || !enc->rows || !enc->data) {
        free_encoder(enc);
        return false;
    }
    enc->scale = scale;
    return true;
}

unsigned char *put32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
    return p + 4;
}

// A chunk whose data is already at p + 8: its length, type and CRC around it.
unsigned char *close_chunk(unsigned char *p, const char *type, size_t length) {
    put32(p, static_cast<uint32_t>(length));
    memcpy(p + 4, type, 4);
    return put32(p + 8 + length, libdeflate_crc32(0, p + 4, 4 + length));
}

// Compresses the frame into enc->data: one RGB image, no filter, one IDAT.
int encode_png(Encoder *enc, const uint32_t *pixels, int scale) {
    enc->size = 0;
    if (!make_encoder(enc, scale)) {
        snprintf(enc->message, sizeof enc->message, "out of memory");
        return 0;
    }
    const int width = SCREEN_WIDTH * scale, height = SCREEN_HEIGHT * scale;
    const size_t stride = 1 + static_cast<size_t>(width) * 3;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint32_t *src = pixels + y * SCREEN_WIDTH;
        unsigned char *row = enc->rows + static_cast<size_t>(y) * scale * stride;
        unsigned char *dst = row;
        *dst++ = 0;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint32_t p = src[x];
            for (int k = 0; k < scale; ++k) {
                dst[0] = static_cast<unsigned char>(p >> 16);
                dst[1] = static_cast<unsigned char>(p >> 8);
                dst[2] = static_cast<unsigned char>(p);
                dst += 3;
            }
        }
        for (int k = 1; k < scale; ++k) memcpy(row + k * stride, row, stride);
    }
    unsigned char *p = enc->data;
    memcpy(p, SIGNATURE, sizeof SIGNATURE);
    p += sizeof SIGNATURE;
    unsigned char *ihdr = p + 8;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr + 4, static_cast<uint32_t>(height));
    const unsigned char rest[5] = {8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, no filter, no interlace
    memcpy(ihdr + 8, rest, sizeof rest);
    p = close_chunk(p, "IHDR", 13);
    const size_t room = enc->capacity - static_cast<size_t>(p - enc->data) - 2 * CHUNK_COST;
    const size_t packed =
        libdeflate_zlib_compress(enc->compressor, enc->rows, enc->rows_size, p + 8, room);
    if (!packed) {
        snprintf(enc->message, sizeof enc->message, "PNG encoding failed");
        return 0;
    }
    p = close_chunk(p, "IDAT", packed);
    p = close_chunk(p, "IEND", 0);
    enc->size = static_cast<size_t>(p - enc->data);
    return 1;
}

// Written under a temporary name and renamed, so that an interrupted or
// failed write never leaves a half file under the frame's name.
int write_file(const char *path, const unsigned char *data, size_t size, ToolError *error) {
    char part[TOOL_PATH_MAX + 64];
    // Named for this process: another capture's frame of the same name
    // is never written over half-way.
    snprintf(part, sizeof part, "%s.%ld.part", path, static_cast<long>(getpid()));
    FILE *file = fopen(part, "wb");
    if (!file) return tool_error(error, "cannot create %s: %s", part, strerror(errno));
    setvbuf(file, nullptr, _IONBF, 0); // the whole file is in memory already
    bool ok = fwrite(data, 1, size, file) == size;
    int saved = errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    std::error_code ec;
    if (!ok) {
        tool_error(error, "cannot write %s: %s", path, strerror(saved));
        std::filesystem::remove(utf8_path(part), ec);
        return 0;
    }
    std::filesystem::rename(utf8_path(part), utf8_path(path), ec);
    if (ec) {
        tool_error(error, "cannot write %s: %s", path, ec.message().c_str());
        std::filesystem::remove(utf8_path(part), ec);
        return 0;
    }
    return 1;
}

int encode_and_write(Encoder *enc, const char *path, const uint32_t *pixels, int scale,
                     ToolError *error) {
    if (!encode_png(enc, pixels, scale))
        return tool_error(error, "cannot encode %s: %s", path, enc->message);
    return write_file(path, enc->data, enc->size, error);
}

void worker_main() {
    Encoder enc;
    char path[TOOL_PATH_MAX + 32];
    ToolError error;
    for (;;) {
        int slot;
        bool skip; // after a failure the rest is only drained
        {
            std::unique_lock<std::mutex> guard(lock);
            frame_ready.wait(guard, [] { return ready_len > 0 || stopping; });
            if (ready_len == 0) break;
            slot = ready_ring[ready_head];
            ready_head = (ready_head + 1) % slot_count;
            --ready_len;
            skip = failed;
        }
        int ok = 1;
        if (!skip) {
            snprintf(path, sizeof path, "%s/frame_%06lld.png", out_dir,
                     static_cast<long long>(slots[slot].index));
            ok = encode_and_write(&enc, path, slots[slot].pixels, frame_scale, &error);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!ok && !failed) {
                failed = true;
                first_error = error;
            }
            free_ring[(free_head + free_len) % slot_count] = slot;
            ++free_len;
        }
        slot_freed.notify_all();
    }
    free_encoder(&enc);
}

} // namespace

int write_frame_png(const char *path, const uint32_t *pixels, int scale, ToolError *error) {
    Encoder enc;
    int ok = encode_and_write(&enc, path, pixels, scale, error);
    free_encoder(&enc);
    return ok;
}

int png_pool_start(const char *dir, int count, int scale) {
    frame_scale = scale;
    if (snprintf(out_dir, sizeof out_dir, "%s", dir) >= static_cast<int>(sizeof out_dir)) {
        tool_error(&first_error, "output folder name too long (more than %d bytes)",
                   TOOL_PATH_MAX - 1);
        failed = true;
        return 0;
    }
    worker_count = count < 1 ? 1 : count > MAX_WORKERS ? MAX_WORKERS : count;
    // Two slots a worker keeps every worker fed while the frame loop
    // fills the next one.
    slot_count = 2 * worker_count + 2;
    slots = new Slot[slot_count];
    free_ring = new int[slot_count];
    ready_ring = new int[slot_count];
    for (int i = 0; i < slot_count; ++i) {
        slots[i].pixels = new uint32_t[FRAME_PIXELS];
        free_ring[i] = i;
    }
    free_head = 0;
    free_len = slot_count;
    ready_head = ready_len = 0;
    stopping = failed = false;
    first_error = ToolError();
    workers = new std::thread[worker_count];
    for (int i = 0; i < worker_count; ++i) workers[i] = std::thread(worker_main);
    return 1;
}

int png_pool_submit(const uint32_t *pixels, int64_t index) {
    int slot;
    {
        std::unique_lock<std::mutex> guard(lock);
        slot_freed.wait(guard, [] { return free_len > 0 || failed; });
        if (failed) return 0;
        slot = free_ring[free_head];
        free_head = (free_head + 1) % slot_count;
        --free_len;
    }
    memcpy(slots[slot].pixels, pixels, FRAME_PIXELS * sizeof(uint32_t));
    slots[slot].index = index;
    {
        std::lock_guard<std::mutex> guard(lock);
        ready_ring[(ready_head + ready_len) % slot_count] = slot;
        ++ready_len;
    }
    frame_ready.notify_one();
    return 1;
}

int png_pool_finish(ToolError *error) {
    if (!workers) {
        if (failed) *error = first_error;
        return !failed;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    frame_ready.notify_all();
    for (int i = 0; i < worker_count; ++i) workers[i].join();
    delete[] workers;
    workers = nullptr;
    for (int i = 0; i < slot_count; ++i) delete[] slots[i].pixels;
    delete[] slots;
    delete[] free_ring;
    delete[] ready_ring;
    slots = nullptr;
    free_ring = ready_ring = nullptr;
    if (failed) *error = first_error;
    return !failed;
}
