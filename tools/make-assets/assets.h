// The asset generator's pieces: each maker returns the finished file as
// bytes, identical on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ToolError;

using Bytes = std::vector<uint8_t>;

// Written beside the files: one line "SHA-256  NAME" for each file in the
// folder that is what make-assets writes (sha256sum -c reads it).
constexpr const char *MANIFEST_NAME = "make-assets.sha256";

// ---- BMP files ----------------------------------------------------------
// 8-bit file with a 256-entry grey palette; pixels are grey levels, rows top
// to bottom (written bottom-up).
Bytes bmp_grey8(int width, int height, const std::vector<uint8_t> &pixels);
// 24-bit file; pixels are 0x00RRGGBB, rows top to bottom.
Bytes bmp_rgb24(int width, int height, const std::vector<uint32_t> &pixels);

// ---- Font atlas ---------------------------------------------------------
constexpr int ATLAS_SIZE = 256;
constexpr int CELL_W = 16;
constexpr int CELL_H = 32;
constexpr int FIRST_CODE = 33;
constexpr int CELL_COUNT = 128;
// Widest ink a glyph may have, in texel columns.
constexpr int MAX_INK_W = 11;

// Renders the atlas (256 x 256 grey levels, rows top to bottom) from the
// TrueType file at font_path. Returns false with error set on failure.
bool render_font_atlas(const char *font_path, std::vector<uint8_t> *atlas, ToolError *error);

// ---- Backgrounds --------------------------------------------------------
constexpr int BG_SIZE = 128;
// Background 0, 1 or 2 as 128 x 128 pixels 0x00RRGGBB, rows top to bottom.
std::vector<uint32_t> make_background(int index);

// ---- Deterministic helpers ----------------------------------------------
// Sine of a angle given in turns, built from + and * only so that every
// machine gets the same bits.
double sin_turns(double turns);
// e to the power x, by series and squaring.
double exp_det(double x);
// 2 to the power n / 12 for whole n, by repeated multiplication.
double semitone_ratio(int n);

// Small fixed PRNG (xorshift32) so the output does not depend on the
// standard library's engines or distributions.
struct Rng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1).
    double bipolar() { return (double)(int32_t)next() / 2147483648.0; }
    // Uniform in [0, 1).
    double unit() { return (double)(next() >> 8) / 16777216.0; }
};

// ---- Music --------------------------------------------------------------
// The whole XM module.
Bytes make_module();
