// The module's instruments, synthesised from sines and noise.
#pragma once
#include "xm.h"

// Sample rate of every sample played at C-4 with relative note +24.
constexpr double SYNTH_RATE = 8363.0 * 4.0;
// Pitched samples hold cycles of this many frames (C-4 at SYNTH_RATE).
constexpr int SYNTH_CYCLE = 128;

XmInstrument make_kick();
XmInstrument make_snare();
XmInstrument make_hat(bool open);
XmInstrument make_bass();
XmInstrument make_lead();
XmInstrument make_pad();
XmInstrument make_pluck();
