// What must hold for any bytes read as a show, for the show fuzzer and for
// the inputs it once found: notes at real lines, and a show without errors
// whose pages fit their fields and whose generated source has no line
// that any name could have put there.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "show.h"
#include "text_screen.h"

// "" when everything holds, otherwise what does not. A results file the
// show names is looked for in show_dir.
inline std::string show_checks(const std::string &text, const std::string &show_dir) {
    Show show;
    std::vector<Note> notes;
    read_show(text, "", &show, &notes, show_dir);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    bool errors = false;
    for (const Note &n : notes) {
        if (n.line < 0 || n.line > lines) return "a note at line " + std::to_string(n.line);
        if (n.text.empty()) return "an empty note";
        errors |= n.error;
    }
    if (errors) return "";
    for (const ShowPage &p : show.pages) {
        if (p.lines.size() != static_cast<size_t>(PAGE_LINES))
            return "page '" + p.name + "' of " + std::to_string(p.lines.size()) + " lines";
        for (const std::string &l : p.lines) {
            if (l.empty() || l.size() > static_cast<size_t>(SHOW_LINE_MAX))
                return "a page line of " + std::to_string(l.size()) + " characters";
            for (unsigned char c : l)
                if (c != ' ' && !show_char_drawable(c)) return "an undrawable page character";
        }
    }
    if (!text_fault(show.title).empty() || !text_fault(show.by).empty())
        return "a title or 'by' that is not UTF-8 free of control characters";
    // The source for the show named by its own first bytes: the name stays
    // in the first line, and the rest is the same as for a plain name.
    const std::string name = text.substr(0, 40);
    const std::string src = show_source(show, name), plain = show_source(show, "x.show");
    const size_t end = src.find('\n');
    if (end == std::string::npos || src.substr(end) != plain.substr(plain.find('\n')))
        return "the name reached past the first line";
    for (size_t i = 0; i < end; i++) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c < 32 || c > 126) return "a control byte in the first line";
    }
    if (src[end - 1] == '\\') return "a line splice after the name";
    size_t at = 0;
    while ((at = src.find("\n#", at)) != std::string::npos) {
        if (src.compare(at, 10, "\n#include ") != 0) return "a directive in the source";
        ++at;
    }
    return "";
}
