// The SIMD span loop against its plain twin over thousands of random
// triangles, shared by the unit tests and the browser build's own check
// (tests/web/kernel_paths.cpp), where the SIMD loop is WebAssembly's.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/screen.h"
#include "base/simd.h"
#include "raster/filler.h"
#include "raster/polygon.h"

// Draws the same triangles with the SIMD loop, the plain one, and the plain
// one without blank-span skipping, round after round; some rounds carry
// texels and colours outside the nominal ranges, where all must still
// agree. Returns "" when every frame matched byte for byte, else what
// differed; *pixels counts the pixels compared.
inline std::string filler_paths_differ(long *pixels) {
    constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
    std::vector<uint32_t> texture(256 * 256);
    std::vector<uint32_t> simd(W * H), plain(W * H), start(W * H), unskipped(W * H);
    build_filter_weights();
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> px(-200, 520), py(-150, 390);
    std::uniform_real_distribution<float> tex(-300.0f, 600.0f), unit(0.0f, 1.0f), wild(-0.6f, 1.6f);
    std::uniform_int_distribution<int> small(-12, 12);
    std::string failed;
    *pixels = 0;
    for (int round = 0; round < 40 && failed.empty(); round++) {
        const bool out_of_range = round % 4 == 3;
        for (uint32_t &t : texture) t = out_of_range ? rng() : rng() & 0x7F7F7F7Fu;
        for (uint32_t &p : start) p = rng() & (round % 2 ? 0xFFFFFFFFu : 0x3F3F3F3Fu);
        simd = start;
        plain = start;
        unskipped = start;
        font_texture = texture.data();
        build_atlas_coverage();
        std::vector<Vertex> tris(3 * 100);
        for (size_t i = 0; i < tris.size(); i++) {
            Vertex &v = tris[i];
            if (i % 3 == 0 || (i / 3) % 2 == 0) {
                v.x = px(rng);
                v.y = py(rng);
            } else { // small triangles near the previous corner
                v.x = tris[i - 1].x + small(rng);
                v.y = tris[i - 1].y + small(rng);
            }
            v.u = tex(rng);
            v.v = tex(rng);
            auto colour = [&] { return out_of_range ? wild(rng) : unit(rng) * 0.35f; };
            v.r = colour();
            v.g = colour();
            v.b = colour();
        }
        std::vector<uint32_t> *const into[3] = {&simd, &plain, &unskipped};
        for (int path = 0; path < 3; path++) {
            simd_use(path == 0);
            filler_skip_blank_spans(path != 2);
            frame_buffer = into[path]->data();
            std::vector<Vertex> copy = tris;
            for (size_t i = 0; i < copy.size(); i += 3)
                draw_polygon(&copy[i], &copy[i + 1], &copy[i + 2]);
        }
        filler_skip_blank_spans(true);
        const std::string at = " in round " + std::to_string(round);
        if (std::memcmp(simd.data(), plain.data(), W * H * 4) != 0)
            failed = "the SIMD and plain loops differ" + at;
        else if (std::memcmp(plain.data(), unskipped.data(), W * H * 4) != 0)
            failed = "skipping blank spans changed the frame" + at;
        else if (simd == start)
            failed = "nothing was drawn" + at;
        *pixels += W * H;
    }
    simd_use(true);
    frame_buffer = nullptr;
    font_texture = nullptr;
    return failed;
}
