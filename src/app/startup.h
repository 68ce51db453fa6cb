// Start-up and shut-down: owns the frame buffer and brings every subsystem
// up and down in a fixed order.
#pragma once
#include "base/screen.h"

// CPUID leaf 1, EDX bit 23; nonzero when MMX is present (always on
// processors without CPUID, where our code paths are portable anyway).
int has_mmx();

// 1 when everything is up, 0 at the first failure (nothing undone).
int startup();

// Takes down whatever exists; returns display_close's result.
int shutdown();

// The display layer's key hook: orderly shut-down, exit code 0.
void key_pressed();

// The entry function: processor check, start-up, script. Returns only on
// failure; the result is the process exit code. The platform sets its
// layers up first.
int resultro_main();
