// The frame loop: draw, present, feed the music, until the wait is over.
#include "app/frame.h"

#include <mikmod.h>

#include "app/display.h"
#include "base/screen.h"
#include "background/background.h"
#include "text/texts.h"

int32_t wait_start_ms = 0;
bool frame_background = true;
bool frame_letters = true;

void play_for(int32_t ms) {
    wait_start_ms = clock_ms();
    for (;;) {
        now_ms = clock_ms();
        render_background(frame_background);
        update_texts(frame_letters);
        display_present(frame_buffer);
        MikMod_Update();
        // Unsigned subtraction keeps the comparison defined if the clock
        // ever wraps past 2^31 ms.
        int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now_ms) -
                                               static_cast<uint32_t>(wait_start_ms));
        if (elapsed >= ms) return;
    }
}
