// make-assets: writes font.bmp, sfondo1.bmp..sfondo3.bmp and strudel.xm
// into a folder. The same bytes come out on every run, so the committed
// copies in data/ can be checked by regenerating them. A file that holds
// something else (someone's own picture or music) is kept unless --force.
// Beside them it records which files are its own, with their checksums,
// so that tests can tell them from an organiser's.
#include "assets.h"
#include "same_file.h"
#include "sha256.h"
#include "tool_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
bool is_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

// Where installing a font puts it, for this user or for all, else beside
// the program.
std::string default_font() {
    const char *name = "DejaVuSans-Bold.ttf";
    char exe[4096];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string beside = name;
    if (n > 0 && n < sizeof exe) {
        beside = exe;
        beside = beside.substr(0, beside.find_last_of("\\/") + 1) + name;
    }
    const char *user = std::getenv("LOCALAPPDATA");
    const char *windows = std::getenv("WINDIR");
    const std::string places[] = {
        user ? std::string(user) + "\\Microsoft\\Windows\\Fonts\\" + name : std::string(),
        windows ? std::string(windows) + "\\Fonts\\" + name : std::string(), beside};
    for (const std::string &p : places)
        if (!p.empty() && is_file(p)) return p;
    return beside;
}
const std::string FONT_PATH = default_font();
const char *const FONT_WHERE = "installed fonts, else beside make-assets.exe";
#else
// Where Debian's fonts-dejavu-core puts it; --font names another copy.
const std::string FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char *const FONT_WHERE = FONT_PATH.c_str();
#endif

void usage(FILE *to, const char *program) {
    std::fprintf(to,
                 "usage: %s [--force] [--font FILE] OUTPUT_DIR\n"
                 "Writes font.bmp, sfondo1.bmp, sfondo2.bmp, sfondo3.bmp and strudel.xm\n"
                 "into OUTPUT_DIR (created if missing), e.g. %s data\n"
                 "A file there that differs from what this tool writes is kept;\n"
                 "--force replaces it. OUTPUT_DIR/%s lists, with checksums,\n"
                 "the files there that this tool wrote.\n"
                 "--font names DejaVu Sans Bold (default: %s).\n",
                 program, program, MANIFEST_NAME, FONT_WHERE);
}

// Files through the C library only: std::filesystem and streams would
// bring most of the C++ library, a megabyte, into the Windows program.

// mkdir takes a mode on POSIX systems and none on Windows: whichever form
// the system declares is the one that compiles.
template <typename Path> auto make_dir(Path dir, int) -> decltype(mkdir(dir, 0777)) {
    return mkdir(dir, 0777);
}
template <typename Path> auto make_dir(Path dir, long) -> decltype(mkdir(dir)) {
    return mkdir(dir);
}

bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The folder and every missing parent. A part that cannot be made (a
// drive, a server's name) is fine as long as the folder exists at the end.
bool make_dirs(const std::string &dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && !is_separator(dir[i])) continue;
        const std::string part = dir.substr(0, i);
        if (!is_dir(part)) make_dir(part.c_str(), 0);
    }
    return is_dir(dir);
}

std::string join(const std::string &dir, const std::string &name) {
    return is_separator(dir.back()) ? dir + name : dir + "/" + name;
}

enum class Existing { NONE, SAME, OTHER, UNREADABLE };

Existing compare_existing(const std::string &path, const Bytes &bytes) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return errno == ENOENT ? Existing::NONE : Existing::UNREADABLE;
    Bytes old;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        old.insert(old.end(), chunk, chunk + n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return Existing::UNREADABLE;
    return old == bytes ? Existing::SAME : Existing::OTHER;
}

// Written beside the target and renamed over it, so an interrupted run
// never leaves a half-written file in place of a good one.
bool write_file(const std::string &path, const Bytes &bytes, ToolError *error) {
    std::string tmp = path + ".tmp-" + std::to_string(getpid());
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return tool_error(error, "cannot create %s: %s", tmp.c_str(), std::strerror(errno));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    // Windows renames onto no existing file: there the old one goes first.
    bool renamed = ok && closed && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (ok && closed && !renamed && std::remove(path.c_str()) == 0)
        renamed = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!renamed) {
        const int saved = errno;
        std::remove(tmp.c_str());
        return tool_error(error, "cannot write %s: %s", path.c_str(), std::strerror(saved));
    }
    return true;
}

// Puts the file name in dir unless that would destroy someone's own;
// counts what it kept and adds a line "CHECKSUM  NAME" to manifest for
// each file that is now its own.
bool place(const std::string &dir, const std::string &name, const Bytes &bytes, bool force,
           int *kept, std::string *manifest, ToolError *error) {
    const std::string path = join(dir, name);
    const std::string own = sha256_hex(bytes.data(), bytes.size()) + "  " + name + "\n";
    switch (compare_existing(path, bytes)) {
    case Existing::SAME:
        std::printf("%s is up to date\n", path.c_str());
        *manifest += own;
        return true;
    case Existing::NONE:
        if (!write_file(path, bytes, error)) return false;
        std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
        *manifest += own;
        return true;
    case Existing::UNREADABLE:
    case Existing::OTHER:
        if (!force) {
            std::printf("kept %s: it is not what make-assets writes\n", path.c_str());
            ++*kept;
            return true;
        }
        if (!write_file(path, bytes, error)) return false;
        std::printf("replaced %s (%zu bytes)\n", path.c_str(), bytes.size());
        *manifest += own;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "make-assets";
    bool force = false;
    const char *font = FONT_PATH.c_str();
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
    const std::string dir = out;
    // With --force the font would be replaced by what was made of it.
    for (const char *name :
         {"font.bmp", "sfondo1.bmp", "sfondo2.bmp", "sfondo3.bmp", "strudel.xm", MANIFEST_NAME}) {
        if (!same_file(font, join(dir, name))) continue;
        std::fprintf(stderr,
                     "make-assets: --font %s is %s, which make-assets writes; keep the font "
                     "outside %s\n",
                     font, join(dir, name).c_str(), dir.c_str());
        return 2;
    }
    if (!make_dirs(dir)) {
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 && errno == ELOOP)
            std::fprintf(stderr,
                         "make-assets: %s is a loop of symbolic links, which leads to no "
                         "folder; remove the link (rm %s) and run again\n",
                         dir.c_str(), dir.c_str());
        else
            std::fprintf(stderr, "make-assets: %s is not a folder I can use\n", dir.c_str());
        return 1;
    }

    ToolError error;
    const auto failed = [&] {
        std::fprintf(stderr, "make-assets: %s\n", error.text);
        return 1;
    };
    std::vector<uint8_t> atlas;
    if (!render_font_atlas(font, &atlas, &error)) return failed();
    int kept = 0;
    std::string manifest;
    if (!place(dir, "font.bmp", bmp_grey8(ATLAS_SIZE, ATLAS_SIZE, atlas), force, &kept, &manifest,
               &error))
        return failed();
    for (int i = 0; i < 3; ++i) {
        const std::string name = "sfondo" + std::to_string(i + 1) + ".bmp";
        if (!place(dir, name, bmp_rgb24(BG_SIZE, BG_SIZE, make_background(i)), force, &kept,
                   &manifest, &error))
            return failed();
    }
    if (!place(dir, "strudel.xm", make_module(), force, &kept, &manifest, &error)) return failed();
    // Always its own: rewritten whenever the set of its files changes.
    const std::string record = join(dir, MANIFEST_NAME);
    const Bytes listed(manifest.begin(), manifest.end());
    if (compare_existing(record, listed) != Existing::SAME) {
        if (!write_file(record, listed, &error)) return failed();
        std::printf("recorded its own files in %s\n", record.c_str());
    }
    if (kept > 0)
        std::printf("%d file%s kept as %s; run again with --force to replace %s\n", kept,
                    kept == 1 ? "" : "s", kept == 1 ? "it was" : "they were",
                    kept == 1 ? "it" : "them");
    return 0;
}
