// Start-up and shut-down: owns the frame buffer and brings every subsystem
// up and down in a fixed order. Also the one place that turns a data file
// name into a path.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// 320 x 240 pixels 0x00RRGGBB, rows top to bottom. Not cleared: the
// background writes every pixel each frame.
extern uint32_t *frame_buffer;

// CPUID leaf 1, EDX bit 23; nonzero when MMX is present (always on
// processors without CPUID, where our code paths are portable anyway).
int has_mmx();

// 1 when everything is up, 0 at the first failure (nothing undone).
int startup();

// Takes down whatever exists; returns display_close's result.
int shutdown();

// Opens "data/<name>" for binary reading; null when the name does not fit
// the 128-byte path or the file cannot be opened.
FILE *open_data_file(const char *name);

// The display layer's key hook: orderly shut-down, exit code 0.
void key_pressed();

// The entry function: processor check, start-up, script. Returns only on
// failure; the result is the process exit code.
int resultro_main();
