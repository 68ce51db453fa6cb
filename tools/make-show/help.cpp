// The show file's words as --help lists them, from the engine's tables.
#include "show.h"
#include "table_kinds.h"

namespace {

template <typename Word, size_t N> std::string word_list(const Word (&words)[N]) {
    std::string out;
    for (const Word &w : words) out += std::string(out.empty() ? "" : ", ") + w.word;
    return out;
}

} // namespace

std::string show_words_help() {
    std::string out = "A show's steps, under 'credits' or 'loop', one a line:\n";
    for (const StepWord &s : step_words) out += std::string("  ") + s.usage + "\n";
    out += "A text takes 'at X Y' (required), 'scale N' and any of these words:\n"
           "  alignments  " +
           word_list(align_words) + "\n  entries     " + word_list(entry_words) +
           "\n  effects     " + word_list(effect_words) + "\n  colours     " +
           word_list(colour_words) +
           "\n              or (0.8 0.4 0), three numbers from 0 to 1;\n"
           "              'red to yellow' shades from top to bottom\n";
    return out + table_kinds_help();
}
