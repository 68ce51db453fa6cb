// The SSE2 kernels' one guard and one switch. Each stage with an SSE2
// kernel keeps a plain integer twin that gives the same bytes; the kernels
// are compiled in where RESULTRO_SSE2 is 1 (x86-64, and WebAssembly through
// emscripten's SSE2 headers), and simd_use picks the twins of every stage
// at once (tests and benchmarks flip it to compare them).
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__wasm__))
#define RESULTRO_SSE2 1
#include <emmintrin.h>
#else
#define RESULTRO_SSE2 0
#endif

// SIMD (the default where compiled in) or the plain twins; asking for SIMD
// where there is none keeps the plain ones.
void simd_use(bool on);
bool simd_in_use();
// True where the SSE2 kernels are compiled in.
bool simd_available();
