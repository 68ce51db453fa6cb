// make-show: checks a show file and writes the tables the presentation
// links. The build runs it; run it by hand to check a show without building.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "results.h"
#include "option_table.h"
#include "same_file.h"
#include "show.h"
#include "text_screen.h"
#include "tool_error.h"

namespace {

enum { OPT_HELP, OPT_OUT, OPT_DATA, OPT_RESULTS, OPT_DEPFILE, OPT_PRINT };

const ToolOption OPTIONS[] = {
    {"--out", nullptr, "FILE.cpp", OPT_OUT,
     "where to write the tables (nothing is written on an error)\n"},
    {"--data", nullptr, "DIR", OPT_DATA,
     "where the show's music and pictures are; they are checked,\n"
     "and one missing is a mistake\n"},
    {"--results-txt", nullptr, "FILE", OPT_RESULTS,
     "write the results as a party publishes them (UTF-8)\n"},
    {"--depfile", nullptr, "FILE", OPT_DEPFILE,
     "write the files the tables were made from, for the build\n"},
    {"--print", nullptr, "WHAT", OPT_PRINT,
     "print the show's title, music, pictures, data-files (the\n"
     "names start-up reads, in its order) or waits (in ms: the\n"
     "credits, then one pass, a page as its seven line waits),\n"
     "one a line, for scripts; or pages: the pages as plain\n"
     "text, each under its heading\n"},
    {"--help", "-h", nullptr, OPT_HELP, ""},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof *OPTIONS;

// What --print takes.
const char *const PRINTS[] = {"title", "music", "pictures", "data-files", "waits", "pages"};

std::string usage_text() {
    return "Usage: make-show SHOW [--out FILE.cpp] [--data DIR] [--results-txt FILE]\n"
           "                 [--depfile FILE] [--print WHAT]\n"
           "\n"
           "Checks a show file and, with --out, writes its tables as C++.\n" +
           options_help(OPTIONS, OPTION_COUNT, 18) +
           "\n"
           "Exit codes: 0 good (warnings allowed), 1 mistakes in the show or an\n"
           "unwritable output, 2 bad command line.\n";
}

int usage(const char *message) {
    fprintf(stderr, "make-show: %s\n%s", message, usage_text().c_str());
    return 2;
}

// Written beside the target and renamed, so an interrupted run never
// leaves half a file the build would take as done.
bool write_whole(const char *path, const std::string &data, ToolError *error) {
    // Named for this run, so two builds writing one file never share it.
    const std::string temp = std::string(path) + "." + std::to_string(getpid()) + ".tmp";
    FILE *out = fopen(temp.c_str(), "wb");
    bool written = out && fwrite(data.data(), 1, data.size(), out) == data.size();
    if (out && fclose(out) != 0) written = false;
    const char *failed = !written ? temp.c_str() : rename(temp.c_str(), path) != 0 ? path : nullptr;
    if (!failed) return true;
    const int saved = errno;
    remove(temp.c_str());
    return tool_error(error, "cannot write %s: %s", printable(failed).c_str(), strerror(saved));
}

// What --print asks for, one a line.
void print_show(const std::string &what, const Show &show) {
    if (what == "title") printf("%s\n", show.title.c_str());
    if (what == "pictures" || what == "data-files")
        for (const std::string &p : show.pictures) printf("%s\n", p.c_str());
    if (what == "data-files") printf("%s\n", FONT_FILE);
    if (what == "music" || what == "data-files") printf("%s\n", show.music.c_str());
    if (what == "pages") fputs(show_pages_text(show).c_str(), stdout);
    if (what == "waits") fputs(show_waits_text(show).c_str(), stdout);
}

// An output named over an input or another output would be lost, or would
// lose the input (a typo away from writing the results text over the
// votes): refused before anything is written. Exit code 2 with the
// message, or 0.
int refuse_outputs_over_inputs(const char *const outputs[][2], int count, const char *show_path,
                               const Show &show, const std::string &show_dir,
                               const char *data_dir) {
    std::vector<std::pair<std::string, std::string>> inputs = {{show_path, "the show file"}};
    for (const Competition &c : show.competitions)
        inputs.push_back({show_dir.empty() ? c.file : show_dir + "/" + c.file, "the results file"});
    if (data_dir) {
        for (const std::string &p : show.pictures)
            if (!p.empty()) inputs.push_back({std::string(data_dir) + "/" + p, "the picture"});
        if (!show.music.empty())
            inputs.push_back({std::string(data_dir) + "/" + show.music, "the music"});
    }
    for (int i = 0; i < count; i++) {
        const char *option = outputs[i][0], *path = outputs[i][1];
        if (!path) continue;
        for (int j = i + 1; j < count; j++) {
            if (!outputs[j][1] || !same_file(path, outputs[j][1])) continue;
            fprintf(stderr,
                    "make-show: %s and %s name the same file, %s: each output needs its own\n",
                    option, outputs[j][0], printable(outputs[j][1]).c_str());
            return 2;
        }
        for (const auto &[input, what] : inputs) {
            if (!same_file(path, input)) continue;
            fprintf(stderr,
                    "make-show: %s %s is %s %s, which make-show reads; nothing written (name "
                    "another file to write)\n",
                    option, printable(path).c_str(), what.c_str(), printable(input).c_str());
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const char *show_path = nullptr, *out_path = nullptr, *data_dir = nullptr, *print = nullptr,
               *results_path = nullptr, *depfile_path = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *value;
        ToolError error;
        const ToolOption *o = read_option(OPTIONS, OPTION_COUNT, argc, argv, &i, &value, &error);
        if (!o && error.text[0]) return usage(error.text);
        if (!o && show_path) return usage("one show file at a time");
        if (!o) {
            show_path = value;
            continue;
        }
        switch (o->id) {
        case OPT_HELP:
            printf("%s\n%s", usage_text().c_str(), show_words_help().c_str());
            return 0;
        case OPT_OUT:
            out_path = value;
            break;
        case OPT_DATA:
            data_dir = value;
            break;
        case OPT_RESULTS:
            results_path = value;
            break;
        case OPT_DEPFILE:
            depfile_path = value;
            break;
        case OPT_PRINT:
            print = value;
            break;
        }
    }
    if (!show_path) return usage("which show file?");
    bool known_print = !print;
    for (const char *p : PRINTS) known_print = known_print || !strcmp(print, p);
    if (!known_print)
        return usage("--print takes title, music, pictures, data-files, waits or pages");

    std::string text;
    const FileRead got = read_regular_file(show_path, SHOW_FILE_MAX, false, &text);
    if (!got.ok) {
        fprintf(stderr, "make-show: cannot read %s: %s\n", printable(show_path).c_str(),
                got.why.c_str());
        return 1;
    }

    Show show;
    std::vector<Note> notes;
    std::string show_dir = show_path;
    const size_t cut = show_dir.find_last_of('/');
    show_dir = cut == std::string::npos ? "" : show_dir.substr(0, cut);
    read_show(text, data_dir ? data_dir : "", &show, &notes, show_dir);
    const char *const outputs[][2] = {
        {"--out", out_path}, {"--results-txt", results_path}, {"--depfile", depfile_path}};
    if (const int refused =
            refuse_outputs_over_inputs(outputs, 3, show_path, show, show_dir, data_dir))
        return refused;
    int errors = 0;
    for (const Note &n : notes) {
        fprintf(stderr, "%s\n", printable(format_note(show_path, n)).c_str());
        errors += n.error;
    }
    if (errors) {
        fprintf(stderr, "make-show: %d mistake%s in %s; nothing written\n", errors,
                errors == 1 ? "" : "s", printable(show_path).c_str());
        return 1;
    }
    if (print) print_show(print, show);
    // The outputs are renamed into place: over a device or a pipe that would
    // replace it (as root, /dev/null itself).
    for (const auto &[option, path] : {std::pair<const char *, const char *>{"--out", out_path},
                                       {"--results-txt", results_path},
                                       {"--depfile", depfile_path}}) {
        struct stat st;
        if (path && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            fprintf(stderr, "make-show: %s %s is not a regular file; name the file to write\n",
                    option, printable(path).c_str());
            return 2;
        }
    }
    ToolError error;
    const auto failed = [&] {
        fprintf(stderr, "make-show: %s\n", error.text);
        return 1;
    };
    if (results_path && !write_whole(results_path, results_text(show), &error)) return failed();
    if (out_path) {
        const std::string name = cut == std::string::npos ? show_path : show_path + cut + 1;
        if (!write_whole(out_path, show_source(show, name), &error)) return failed();
    }
    if (depfile_path) {
        // Make's syntax: spaces in names escaped.
        auto escaped = [](std::string s) {
            for (size_t i = 0; (i = s.find(' ', i)) != std::string::npos; i += 2) s.insert(i, "\\");
            return s;
        };
        std::string deps = escaped(out_path       ? out_path
                                   : results_path ? results_path
                                                  : show_path) +
                           ":" + " " + escaped(show_path);
        for (const Competition &c : show.competitions)
            deps += " " + escaped(show_dir.empty() ? c.file : show_dir + "/" + c.file);
        if (data_dir) {
            for (const std::string &p : show.pictures)
                deps += " " + escaped(std::string(data_dir) + "/" + p);
            deps += " " + escaped(std::string(data_dir) + "/" + show.music);
        }
        if (!write_whole(depfile_path, deps + "\n", &error)) return failed();
    }
    return 0;
}
