// The proof sheet: frames picked by walking the step tables on the virtual
// clock, as play_for and show_page spend it, then laid out in a grid.
#include "sheet.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "app/script.h"
#include "base/screen.h"
#include "options.h"
#include "paths.h"
#include "text/texts.h"

namespace {

constexpr int GAP = 8; // pixels between and around the frames
constexpr uint32_t GAP_COLOUR = 0x202020;
constexpr size_t FRAME_PIXELS = static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT;

std::vector<int64_t> wanted;             // frame indices, in order
std::vector<std::vector<uint32_t>> kept; // their pixels, once seen
int fps_used = 60;

int64_t now_at(int64_t frame) {
    return frame_time_ms(frame, fps_used);
}

// play_for on the virtual clock: the frame after the wait's last one.
int64_t walk(int64_t frame, int64_t ms) {
    const int64_t start = now_at(frame);
    for (;;) {
        const int64_t now = now_at(frame);
        ++frame;
        if (now - start >= ms) return frame;
    }
}

// The sheet is written beside its path and renamed, so it appears only whole.
FILE *open_temp(const char *path, std::vector<char> *temp, char *error, int error_size) {
    temp->resize(strlen(path) + 32);
    snprintf(temp->data(), temp->size(), "%s.%ld.tmp", path, static_cast<long>(getpid()));
    FILE *file = fopen(temp->data(), "wb");
    if (!file) snprintf(error, error_size, "cannot write %s: %s", temp->data(), strerror(errno));
    return file;
}

// The step tables once through, noting the frames worth a cell: the last
// frame before the first retirement of a list (the scene fully built) and
// each page once its last line has entered.
struct Walker {
    int64_t frame = 0;
    void want(int64_t f) {
        if (f >= 0 && (wanted.empty() || f > wanted.back())) wanted.push_back(f);
    }
    void steps(const ScriptStep *list, int count) {
        bool scene_taken = false;
        for (int i = 0; i < count; i++) {
            const ScriptStep &s = list[i];
            if (s.action == STEP_WAIT) frame = walk(frame, s.value);
            if ((s.action == STEP_ALL_LEAVE || s.action == STEP_FADE_HEADING) && !scene_taken) {
                want(frame - 1);
                scene_taken = true;
            }
            if (s.action == STEP_PAGE) {
                int64_t last_add = 0;
                for (int line = 0; line < PAGE_LINES; line++) {
                    last_add = frame > 0 ? now_at(frame - 1) : 0;
                    frame = walk(frame, PAGE_LINE_WAIT_MS);
                }
                int64_t shown = frame;
                while (now_at(shown) < last_add + FADE_MS) ++shown;
                want(shown);
            }
        }
        if (!scene_taken) want(frame - 1);
    }
};

void on_png_error(png_structp png, png_const_charp text) {
    snprintf(static_cast<char *>(png_get_error_ptr(png)), 256, "%s", text);
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// Kept free of objects with destructors: libpng leaves it by longjmp.
int encode(FILE *file, const uint32_t *pixels, int width, int height, unsigned char *row,
           char *message) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, message, on_png_error, on_png_warning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t *src = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(src[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int columns() {
    int c = 1;
    while (c * c < sheet_cells()) ++c;
    return c;
}

} // namespace

int64_t sheet_prepare(int fps) {
    fps_used = fps;
    wanted.clear();
    kept.clear();
    Walker w;
    w.steps(credit_steps, credit_step_count);
    w.steps(loop_steps, loop_step_count);
    kept.resize(wanted.size());
    return wanted.empty() ? 0 : wanted.back() + 1;
}

int sheet_check_path(const char *path, char *error, int error_size) {
    std::vector<char> temp;
    FILE *file = open_temp(path, &temp, error, error_size);
    if (!file) return 0;
    fclose(file);
    remove(temp.data());
    return 1;
}

void sheet_take(const uint32_t *pixels, int64_t index) {
    for (size_t i = 0; i < wanted.size(); i++)
        if (wanted[i] == index) kept[i].assign(pixels, pixels + FRAME_PIXELS);
}

int sheet_cells() {
    return static_cast<int>(wanted.size());
}

int64_t sheet_frame(int cell) {
    return wanted[cell];
}

void sheet_size(int *width, int *height) {
    const int cols = columns(), rows = (sheet_cells() + cols - 1) / cols;
    *width = cols * SCREEN_WIDTH + (cols + 1) * GAP;
    *height = rows * SCREEN_HEIGHT + (rows + 1) * GAP;
}

int sheet_write(const char *path, char *error, int error_size) {
    int width, height;
    sheet_size(&width, &height);
    const int cols = columns();
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, GAP_COLOUR);
    for (size_t i = 0; i < kept.size(); i++) {
        if (kept[i].size() != FRAME_PIXELS) {
            snprintf(error, error_size, "the sheet's frame %lld was never drawn",
                     static_cast<long long>(wanted[i]));
            return 0;
        }
        const int x0 = GAP + static_cast<int>(i % cols) * (SCREEN_WIDTH + GAP);
        const int y0 = GAP + static_cast<int>(i / cols) * (SCREEN_HEIGHT + GAP);
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            memcpy(&sheet[static_cast<size_t>(y0 + y) * width + x0],
                   &kept[i][static_cast<size_t>(y) * SCREEN_WIDTH], SCREEN_WIDTH * 4);
    }
    std::vector<char> temp;
    FILE *file = open_temp(path, &temp, error, error_size);
    if (!file) return 0;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    char message[256] = "PNG encoding failed";
    const bool encoded = encode(file, sheet.data(), width, height, row.data(), message);
    const bool closed = fclose(file) == 0;
    if (!encoded || !closed) {
        snprintf(error, error_size, "cannot write %s: %s", path,
                 encoded ? strerror(errno) : message);
        remove(temp.data());
        return 0;
    }
    const std::string failed = replace_file(temp.data(), path);
    if (!failed.empty()) {
        snprintf(error, error_size, "cannot write %s: %s", path, failed.c_str());
        remove(temp.data());
        return 0;
    }
    return 1;
}
