// make-show: checks a show file and writes the tables the presentation
// links. The build runs it; run it by hand to check a show without building.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "show.h"

namespace {

const char USAGE[] =
    "Usage: make-show SHOW [--out FILE.cpp] [--data DIR] [--print WHAT]\n"
    "\n"
    "Checks a show file and, with --out, writes its tables as C++.\n"
    "  --out FILE.cpp  where to write the tables (nothing is written on an error)\n"
    "  --data DIR      where the show's music and pictures are; they are checked\n"
    "  --print WHAT    print the show's title, music, pictures, data-files (the\n"
    "                  names start-up reads, in its order) or waits (in ms: the\n"
    "                  credits, then one pass, a page as its seven line waits),\n"
    "                  one a line, for scripts; or pages: the pages as plain\n"
    "                  text, each under its heading\n"
    "\n"
    "Exit codes: 0 good (warnings allowed), 1 mistakes in the show or an\n"
    "unwritable output, 2 bad command line.\n";

int usage(const char *message) {
    fprintf(stderr, "make-show: %s\n%s", message, USAGE);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *show_path = nullptr, *out_path = nullptr, *data_dir = nullptr, *print = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (!strcmp(a, "--out") || !strcmp(a, "--data") || !strcmp(a, "--print")) {
            if (i + 1 >= argc) return usage((std::string(a) + " needs a value").c_str());
            (!strcmp(a, "--out") ? out_path : !strcmp(a, "--data") ? data_dir : print) = argv[++i];
        } else if (a[0] == '-' && a[1]) {
            return usage((std::string("unknown option '") + a + "'").c_str());
        } else if (show_path) {
            return usage("one show file at a time");
        } else {
            show_path = a;
        }
    }
    if (!show_path) return usage("which show file?");
    if (print && strcmp(print, "title") && strcmp(print, "music") && strcmp(print, "pictures") &&
        strcmp(print, "data-files") && strcmp(print, "waits") && strcmp(print, "pages"))
        return usage("--print takes title, music, pictures, data-files, waits or pages");

    std::ifstream in(show_path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "make-show: cannot read %s: %s\n", show_path, strerror(errno));
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Show show;
    std::vector<Note> notes;
    read_show(text, data_dir ? data_dir : "", &show, &notes);
    int errors = 0;
    for (const Note &n : notes) {
        fprintf(stderr, "%s\n", format_note(show_path, n).c_str());
        errors += n.error;
    }
    if (errors) {
        fprintf(stderr, "make-show: %d mistake%s in %s; nothing written\n", errors,
                errors == 1 ? "" : "s", show_path);
        return 1;
    }
    if (print) {
        const std::string what = print;
        if (what == "title") printf("%s\n", show.title.c_str());
        if (what == "pictures" || what == "data-files")
            for (const std::string &p : show.pictures) printf("%s\n", p.c_str());
        if (what == "data-files") printf("%s\n", SHOW_FONT_FILE);
        if (what == "music" || what == "data-files") printf("%s\n", show.music.c_str());
        if (what == "pages") fputs(show_pages_text(show).c_str(), stdout);
        if (what == "waits")
            for (const std::vector<ShowStep> *list : {&show.credits, &show.loop})
                for (const ShowStep &s : *list) {
                    if (s.action == ACT_WAIT) printf("%d\n", s.value);
                    if (s.action == ACT_PAGE)
                        for (int i = 0; i < SHOW_PAGE_LINES; i++)
                            printf("%d\n", SHOW_PAGE_LINE_WAIT_MS);
                }
    }
    if (!out_path) return 0;

    // Written beside the target and renamed, so an interrupted run never
    // leaves half a file the build would take as done.
    std::string name = show_path;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::string source = show_source(show, name);
    const std::string temp = std::string(out_path) + ".tmp";
    FILE *out = fopen(temp.c_str(), "wb");
    bool written = out && fwrite(source.data(), 1, source.size(), out) == source.size();
    if (out && fclose(out) != 0) written = false;
    if (!written) {
        fprintf(stderr, "make-show: cannot write %s: %s\n", temp.c_str(), strerror(errno));
        remove(temp.c_str());
        return 1;
    }
    if (rename(temp.c_str(), out_path) != 0) {
        fprintf(stderr, "make-show: cannot write %s: %s\n", out_path, strerror(errno));
        remove(temp.c_str());
        return 1;
    }
    return 0;
}
