// The show file's words, each given once: the step kinds, entries, effects,
// alignments and colours, with the engine's number for each and the name
// the generated tables write. make-show reads, writes and explains a show
// from these tables alone.
#pragma once
#include <cstdint>

#include "app/script.h"
#include "text/texts.h"

struct ShowWord {
    const char *word;     // as a show file writes it
    int32_t value;        // the engine's number
    const char *constant; // its name in C++
};
#define SHOW_WORD(word, constant)                                                                  \
    { word, constant, #constant }

struct StepWord {
    const char *word; // starts the step's line
    int32_t kind;
    const char *constant;
    const char *usage; // an example, for the help and the errors
};

// Indexed by kind.
inline constexpr StepWord step_words[STEP_KIND_COUNT] = {
#define STEP_WORD_ROW(kind, word, usage) {word, kind, #kind, usage},
    SCRIPT_STEP_KINDS(STEP_WORD_ROW)
#undef STEP_WORD_ROW
};

// How a text enters; the same word says how 'all leave' goes.
inline constexpr ShowWord entry_words[] = {
    SHOW_WORD("none", MODE_NONE),       SHOW_WORD("fade", MODE_FADE),
    SHOW_WORD("slide", MODE_SLIDE_X),   SHOW_WORD("drop", MODE_SLIDE_Y),
    SHOW_WORD("stretch", MODE_STRETCH), SHOW_WORD("flip", MODE_FLIP),
};
inline constexpr int DEFAULT_ENTRY = MODE_FADE;

inline constexpr ShowWord effect_words[] = {
    SHOW_WORD("wave", TEXT_WAVE),
    SHOW_WORD("rock", TEXT_ROCK),
    SHOW_WORD("bounce", TEXT_BOUNCE),
    SHOW_WORD("circle", TEXT_CIRCLE),
};

// The first word for a value is the one the help gives.
inline constexpr ShowWord align_words[] = {
    SHOW_WORD("centre", ALIGN_CENTRE),
    SHOW_WORD("center", ALIGN_CENTRE),
    SHOW_WORD("left", ALIGN_LEFT),
    SHOW_WORD("right", ALIGN_RIGHT),
};

// The palette; full intensity is 0.8, so the letters added on a dark
// background stay short of white.
inline constexpr Colour RED = {0.8f, 0.0f, 0.0f};
inline constexpr Colour GREEN = {0.0f, 0.8f, 0.0f};
inline constexpr Colour BLUE = {0.0f, 0.0f, 0.8f};
inline constexpr Colour YELLOW = {0.8f, 0.8f, 0.0f};
inline constexpr Colour CYAN = {0.0f, 0.8f, 0.8f};
inline constexpr Colour MAGENTA = {0.8f, 0.0f, 0.8f};
inline constexpr Colour WHITE = {0.8f, 0.8f, 0.8f};
inline constexpr Colour GREY = {0.4f, 0.4f, 0.4f};
inline constexpr Colour BLACK = {0.0f, 0.0f, 0.0f};

struct ColourWord {
    const char *word;
    Colour colour;
};
inline constexpr ColourWord colour_words[] = {
    {"red", RED},         {"green", GREEN}, {"blue", BLUE}, {"yellow", YELLOW}, {"cyan", CYAN},
    {"magenta", MAGENTA}, {"white", WHITE}, {"grey", GREY}, {"black", BLACK},
};
inline constexpr Colour DEFAULT_COLOUR = WHITE;
