// The frame buffer's pointer; start-up allocates the buffer.
#include "base/screen.h"

uint32_t *frame_buffer = nullptr;
