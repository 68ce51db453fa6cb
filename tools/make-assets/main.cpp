// make-assets: writes font.bmp, sfondo1.bmp..sfondo3.bmp and strudel.xm
// into a folder. The same bytes come out on every run, so the committed
// copies in data/ can be checked by regenerating them. A file that holds
// something else (someone's own picture or music) is kept unless --force.
#include "assets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Where Debian's fonts-dejavu-core puts it; --font names another copy.
const char *const FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

void usage(FILE *to, const char *program) {
    std::fprintf(to,
                 "usage: %s [--force] [--font FILE] OUTPUT_DIR\n"
                 "Writes font.bmp, sfondo1.bmp, sfondo2.bmp, sfondo3.bmp and strudel.xm\n"
                 "into OUTPUT_DIR (created if missing), e.g. %s data\n"
                 "A file there that differs from what this tool writes is kept;\n"
                 "--force replaces it.\n"
                 "--font names DejaVu Sans Bold (default %s).\n",
                 program, program, FONT_PATH);
}

enum class Existing { NONE, SAME, OTHER, UNREADABLE };

Existing compare_existing(const std::filesystem::path &path, const Bytes &bytes) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return Existing::NONE;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Existing::UNREADABLE;
    const Bytes old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Existing::UNREADABLE;
    return old == bytes ? Existing::SAME : Existing::OTHER;
}

// Written beside the target and renamed over it, so an interrupted run
// never leaves a half-written file in place of a good one.
bool write_file(const std::filesystem::path &path, const Bytes &bytes) {
    std::string tmp = path.string() + ".tmp-" + std::to_string(getpid());
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make-assets: cannot create %s: %s\n", tmp.c_str(),
                     std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    // std::rename will not replace a file on Windows; the library's will.
    std::error_code ec;
    if (ok && closed) std::filesystem::rename(tmp, path, ec);
    if (!ok || !closed || ec) {
        std::fprintf(stderr, "make-assets: cannot write %s: %s\n", path.string().c_str(),
                     ec ? ec.message().c_str() : std::strerror(errno));
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Puts one file in place unless that would destroy someone's own; counts
// what it kept.
bool place(const std::filesystem::path &path, const Bytes &bytes, bool force, int *kept) {
    switch (compare_existing(path, bytes)) {
    case Existing::SAME:
        std::printf("%s is up to date\n", path.string().c_str());
        return true;
    case Existing::NONE:
        if (!write_file(path, bytes)) return false;
        std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), bytes.size());
        return true;
    case Existing::UNREADABLE:
    case Existing::OTHER:
        if (!force) {
            std::printf("kept %s: it is not what make-assets writes\n", path.string().c_str());
            ++*kept;
            return true;
        }
        if (!write_file(path, bytes)) return false;
        std::printf("replaced %s (%zu bytes)\n", path.string().c_str(), bytes.size());
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "make-assets";
    bool force = false;
    const char *font = FONT_PATH;
    const char *out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            usage(stdout, program);
            return 0;
        }
        if (std::strcmp(a, "--force") == 0) {
            force = true;
        } else if (std::strcmp(a, "--font") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            font = argv[++i];
        } else if (a[0] == '-' || a[0] == '\0' || out) {
            usage(stderr, program);
            return 2;
        } else {
            out = a;
        }
    }
    if (!out) {
        usage(stderr, program);
        return 2;
    }
    const std::filesystem::path dir = out;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "make-assets: %s is not a folder I can use\n", dir.string().c_str());
        return 1;
    }

    std::vector<uint8_t> atlas;
    std::string error;
    if (!render_font_atlas(font, &atlas, &error)) {
        std::fprintf(stderr, "make-assets: font atlas: %s\n", error.c_str());
        return 1;
    }
    int kept = 0;
    if (!place(dir / "font.bmp", bmp_grey8(ATLAS_SIZE, ATLAS_SIZE, atlas), force, &kept)) return 1;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "sfondo" + std::to_string(i + 1) + ".bmp";
        if (!place(dir / name, bmp_rgb24(BG_SIZE, BG_SIZE, make_background(i)), force, &kept))
            return 1;
    }
    if (!place(dir / "strudel.xm", make_module(), force, &kept)) return 1;
    if (kept > 0)
        std::printf("%d file%s kept as %s; run again with --force to replace %s\n", kept,
                    kept == 1 ? "" : "s", kept == 1 ? "it was" : "they were",
                    kept == 1 ? "it" : "them");
    return 0;
}
