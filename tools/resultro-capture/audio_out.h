// The music for a capture: a libmikmod output driver whose mixer runs only
// when asked for a number of samples, and the WAV file they go to.
#pragma once
#include <cstdint>

#include "tool_error.h"

struct MDRIVER;

constexpr int AUDIO_RATE = 44100;
constexpr int AUDIO_CHANNELS = 2;
constexpr int AUDIO_BYTES_PER_FRAME = AUDIO_CHANNELS * 2;

// Registered ahead of drv_nos: present everywhere, mixes in software, and
// does nothing on MikMod_Update.
extern MDRIVER capture_driver;

// Pulls count sample frames (16-bit stereo, native order) out of the
// mixer into samples.
void audio_mix(int16_t *samples, int count);

// Creates the file and writes a header for an empty stream, filled in at
// the end. Where the file cannot seek (a pipe), the header is written once
// for the expected_frames sample frames the span will have. 1 on success;
// on failure a message goes into error.
int wav_open(const char *path, uint64_t expected_frames, ToolError *error);

// Appends count sample frames; 0 once writing has failed.
int wav_write(const int16_t *samples, int count);

// Fills in the header's sizes and closes the file. 1 on success.
int wav_finish(ToolError *error);

// The 44-byte header of a 44.1 kHz 16-bit stereo PCM stream.
void wav_header(unsigned char header[44], uint32_t sample_frames);
