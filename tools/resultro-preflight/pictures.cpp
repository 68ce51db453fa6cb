// The pictures: each file read as the show reads it, with what is wrong in
// a sentence and how to mend it, then the show's own loading steps.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "background/background.h"
#include "base/bmp.h"
#include "app/script.h"
#include "base/data.h"
#include "checks.h"
#include "report.h"
#include "text/font.h"

namespace {

// A path as the show opens it, for the messages.
const char *path_of(DataFile file) {
    static char path[4096 + DATA_NAME_MAX + 2];
    if (!data_file_path(data_file_names[file], path, sizeof path))
        snprintf(path, sizeof path, "%s", data_file_names[file]);
    return path;
}

// How to write a file the show reads, with ImageMagick's convert.
void advise_format(char *out, size_t size, const char *path) {
    snprintf(out, size, "save it as a 24-bit BMP, e.g. convert in.png -type TrueColor BMP3:%s",
             path);
}

// Reads and decodes one picture; says what is wrong and returns false, or
// returns the pixels (caller frees) with their size.
uint32_t *read_picture(DataFile file, BmpInfo *info) {
    const char *path = path_of(file);
    char advice[4096 + DATA_NAME_MAX + 128];
    advise_format(advice, sizeof advice, path);
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno == ENOENT)
            say(FOUND_PROBLEM, path, "missing; %s (or run build/bin/make-assets %s for ours)",
                advice, data_root());
        else
            say(FOUND_PROBLEM, path, "cannot be read: %s", strerror(errno));
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        say(FOUND_PROBLEM, path, "is a folder, not a picture");
        return nullptr;
    }
    // The show neither waits on a pipe nor reads a device: it refuses them.
    if (!S_ISREG(st.st_mode)) {
        say(FOUND_PROBLEM, path, "is %s, not a regular file; %s",
            S_ISFIFO(st.st_mode) ? "a named pipe" : "a device", advice);
        return nullptr;
    }
    if (static_cast<unsigned long long>(st.st_size) > DATA_FILE_MAX) {
        say(FOUND_PROBLEM, path,
            "is %lld bytes, more than the %d MiB a data file may be: the "
            "show refuses it; %s",
            static_cast<long long>(st.st_size), static_cast<int>(DATA_FILE_MAX >> 20), advice);
        return nullptr;
    }
    size_t size = 0;
    errno = 0;
    unsigned char *bytes = read_data_file(data_file_names[file], &size);
    if (!bytes) {
        say(FOUND_PROBLEM, path, "cannot be read: %s",
            errno ? strerror(errno) : "not enough memory");
        return nullptr;
    }
    uint32_t *pixels = decode_bmp(bytes, size, info);
    free(bytes);
    if (pixels) return pixels;
    switch (info->refusal) {
    case BMP_CUT_SHORT:
        say(FOUND_PROBLEM, path, "%s; the file is incomplete: copy it again, or %s", info->reason,
            advice);
        break;
    case BMP_NO_MEMORY:
        say(FOUND_PROBLEM, path, "%s", info->reason);
        break;
    default:
        say(FOUND_PROBLEM, path, "%s; %s", info->reason, advice);
        break;
    }
    return nullptr;
}

const char *depth_words(int bits) {
    return bits == 8 ? "8 bits per pixel with a palette" : "24 bits per pixel";
}

void check_background(DataFile file) {
    const char *path = path_of(file);
    BmpInfo info;
    uint32_t *pixels = read_picture(file, &info);
    if (!pixels) return;
    if (info.width != BG_SIZE || info.height != BG_SIZE) {
        say(FOUND_PROBLEM, path,
            "%d × %d pixels; a background must be %d × %d, e.g. convert in.png -resize "
            "'%dx%d!' -type TrueColor BMP3:%s",
            info.width, info.height, BG_SIZE, BG_SIZE, BG_SIZE, BG_SIZE, path);
        free(pixels);
        return;
    }
    free(pixels);
    // Whether the letters read over it is measured on the show's frames.
    say(FOUND_OK, path, "%d × %d, %s", info.width, info.height, depth_words(info.bits));
}

void check_font() {
    const char *path = path_of(DATA_FONT);
    BmpInfo info;
    uint32_t *pixels = read_picture(DATA_FONT, &info);
    if (!pixels) return;
    free(pixels);
    if (info.width != FONT_ATLAS_SIDE || info.height != FONT_ATLAS_SIDE) {
        say(FOUND_PROBLEM, path,
            "%d × %d pixels; the font atlas must be %d × %d (16 × 8 cells of 16 × 32, see "
            "data/README.md)",
            info.width, info.height, FONT_ATLAS_SIDE, FONT_ATLAS_SIDE);
        return;
    }
    say(FOUND_OK, path, "%d × %d, %s", info.width, info.height, depth_words(info.bits));
}

} // namespace

void check_pictures() {
    const int before = problems_found();
    check_background(DATA_BACKGROUND_1);
    check_background(DATA_BACKGROUND_2);
    check_background(DATA_BACKGROUND_3);
    check_font();
    // The show's own steps must agree; they could only fail here for a
    // reason the checks above do not know.
    const bool backgrounds = init_background(data_file_names + DATA_BACKGROUND_1) != 0;
    free_background();
    const bool font = load_font() != 0;
    if (problems_found() == before && !backgrounds)
        say(FOUND_PROBLEM, "backgrounds", "the show could not load them (not enough memory?)");
    if (problems_found() == before && !font)
        say(FOUND_PROBLEM, "font", "the show could not load it (not enough memory?)");
}
