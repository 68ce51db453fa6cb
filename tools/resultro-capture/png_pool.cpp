// The PNG writer pool: worker threads that encode and write frames.
#include "png_pool.h"

#include <png.h>

#include <cerrno>
#include <condition_variable>
#include <csetjmp>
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

// Per-thread encoder state, reused frame after frame: the PNG stream
// grows its buffer only until it has seen the largest frame.
struct Encoder {
    unsigned char row[SCREEN_WIDTH * 3 * MAX_SCALE];
    unsigned char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool out_of_memory = false;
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

void on_png_error(png_structp png, png_const_charp text) {
    auto *enc = static_cast<Encoder *>(png_get_error_ptr(png));
    snprintf(enc->message, sizeof enc->message, "%s", text);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep bytes, png_size_t length) {
    auto *enc = static_cast<Encoder *>(png_get_io_ptr(png));
    if (enc->size + length > enc->capacity) {
        size_t capacity = enc->capacity ? enc->capacity : 256 * 1024;
        while (capacity < enc->size + length) capacity *= 2;
        auto *grown = static_cast<unsigned char *>(realloc(enc->data, capacity));
        if (!grown) {
            enc->out_of_memory = true;
            snprintf(enc->message, sizeof enc->message, "out of memory");
            png_longjmp(png, 1);
        }
        enc->data = grown;
        enc->capacity = capacity;
    }
    memcpy(enc->data + enc->size, bytes, length);
    enc->size += length;
}

void on_png_flush(png_structp) {}

// Compresses the frame into enc->data. Kept free of objects with
// destructors: libpng leaves it by longjmp on failure.
int encode_png(Encoder *enc, const uint32_t *pixels, int scale) {
    enc->size = 0;
    enc->message[0] = 0;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, enc, on_png_error, on_png_warning);
    if (!png) {
        snprintf(enc->message, sizeof enc->message, "cannot set up the PNG encoder");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!enc->message[0]) snprintf(enc->message, sizeof enc->message, "PNG encoding failed");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_set_write_fn(png, enc, on_png_write, on_png_flush);
    png_set_IHDR(png, info, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: the frames are an intermediate for a video encoder.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint32_t *src = pixels + y * SCREEN_WIDTH;
        unsigned char *dst = enc->row;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint32_t p = src[x];
            for (int k = 0; k < scale; ++k) {
                dst[0] = static_cast<unsigned char>(p >> 16);
                dst[1] = static_cast<unsigned char>(p >> 8);
                dst[2] = static_cast<unsigned char>(p);
                dst += 3;
            }
        }
        for (int k = 0; k < scale; ++k) png_write_row(png, enc->row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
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
    free(enc.data);
}

} // namespace

int write_frame_png(const char *path, const uint32_t *pixels, int scale, ToolError *error) {
    Encoder enc;
    int ok = encode_and_write(&enc, path, pixels, scale, error);
    free(enc.data);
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
