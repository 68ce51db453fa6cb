// make-assets: writes font.bmp, sfondo1.bmp..sfondo3.bmp and strudel.xm
// into a folder. The same bytes come out on every run, so the committed
// copies in data/ can be checked by regenerating them.
#include "assets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char *const FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

void usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s OUTPUT_DIR\n"
                 "Writes font.bmp, sfondo1.bmp, sfondo2.bmp, sfondo3.bmp and strudel.xm\n"
                 "into OUTPUT_DIR (created if missing), e.g. %s data\n",
                 program, program);
}

bool write_file(const std::filesystem::path &path, const Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make-assets: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::fprintf(stderr, "make-assets: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "make-assets";
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        usage(program);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "make-assets: %s is not a folder I can use\n", dir.c_str());
        return 1;
    }

    std::vector<uint8_t> atlas;
    std::string error;
    if (!render_font_atlas(FONT_PATH, &atlas, &error)) {
        std::fprintf(stderr, "make-assets: font atlas: %s\n", error.c_str());
        return 1;
    }
    if (!write_file(dir / "font.bmp", bmp_grey8(ATLAS_SIZE, ATLAS_SIZE, atlas))) return 1;

    for (int i = 0; i < 3; ++i) {
        const std::string name = "sfondo" + std::to_string(i + 1) + ".bmp";
        if (!write_file(dir / name, bmp_rgb24(BG_SIZE, BG_SIZE, make_background(i)))) return 1;
    }
    if (!write_file(dir / "strudel.xm", make_module())) return 1;
    return 0;
}
