// The SDL2 display layer in a real X server (run by e2e/display.sh,
// which starts one; skipped where there is no display).
#include <SDL.h>
#include <gtest/gtest.h>
#include <mikmod.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/display.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sleep_precise.h"

namespace {

bool have_display() {
    return getenv("DISPLAY") && *getenv("DISPLAY");
}

class Display : public ::testing::Test {
  protected:
    void SetUp() override { display_use(&sdl_display_layer); }
    void TearDown() override { display_use(nullptr); }
};

TEST_F(Display, CloseWithoutOpenReleasesNothing) {
    EXPECT_EQ(display_close(), 0);
}

// However slow or busy the machine, presents never come faster than the
// refresh allows (60 Hz where the rate is unknown): the morph's length
// depends on it. How close to the refresh a machine keeps is measured by
// bench_display, not judged here.
TEST_F(Display, PresentsNeverOutrunTheRefresh) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    ASSERT_NE(display_open("pacing", 320, 240), 0);
    // The rate of the screen the window went to, which need not be the first.
    const int refresh = sdl_display_state().paced_hz;
    ASSERT_GT(refresh, 0);
    std::vector<uint32_t> pixels(320 * 240, 0x00336699);
    // Settle first: the layer notices a renderer that ignores vsync
    // within a few frames.
    for (int i = 0; i < 20; ++i) display_present(pixels.data());
    auto start = std::chrono::steady_clock::now();
    const int frames = 60;
    for (int i = 0; i < frames; ++i) display_present(pixels.data());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(display_close(), 1);
    EXPECT_EQ(display_close(), 0);
    // Each present waits for the next refresh after the last, or nearly a
    // whole one where the renderer's vsync is trusted.
    EXPECT_GE(seconds, 0.9 * (frames - 1) / refresh)
        << frames << " presents at " << refresh << " Hz";
}

// Hidden (as minimised), the window rests a refresh per frame instead of
// spinning, and takes up presenting when it is shown again.
TEST_F(Display, HiddenWindowRestsARefreshPerFrame) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    ASSERT_NE(display_open("resting", 320, 240), 0);
    std::vector<uint32_t> pixels(320 * 240, 0x00336699);
    for (int i = 0; i < 5; ++i) display_present(pixels.data());
    SDL_Window *window = SDL_GetWindowFromID(1);
    for (Uint32 id = 2; !window && id < 64; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    const SdlDisplayState shown = sdl_display_state();
    ASSERT_GT(shown.paced_hz, 0);
    SDL_HideWindow(window);
    const int frames = 20;
    const int64_t start = precise_now_ns();
    for (int i = 0; i < frames; ++i) display_present(pixels.data());
    const int64_t spent = precise_now_ns() - start;
    // Each pass sleeps to the next refresh's deadline, so the passes can
    // not come faster than the refresh, however idle the machine.
    EXPECT_GE(spent, (frames - 1) * (1000000000LL / shown.paced_hz));
    SDL_ShowWindow(window);
    for (int i = 0; i < 5; ++i) display_present(pixels.data());
    EXPECT_EQ(display_close(), 1);
}

// The screen under the pointer, else the nearest: a laptop at the left, a
// beamer at the right and taller, a third screen below the beamer.
TEST(Screens, ThePointersScreenOrTheNearest) {
    const SDL_Rect screens[] = {{0, 0, 1368, 768}, {1368, 0, 1920, 1080}, {1368, 1080, 800, 600}};
    const struct {
        int x, y, expected;
    } cases[] = {
        {100, 100, 0},  {0, 0, 0},       {1367, 767, 0},  {1368, 0, 1},    {3287, 1079, 1},
        {2000, 500, 1}, {1500, 1100, 2}, {2167, 1679, 2}, {2168, 1200, 2}, // right of the third
        {100, 1000, 0}, {1360, 1000, 1},                                   // between screens
        {-50, 300, 0},  {4000, 300, 1},  {1500, 5000, 2},                  // off every edge
    };
    for (const auto &c : cases)
        EXPECT_EQ(sdl_screen_nearest(screens, 3, c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(sdl_screen_nearest(screens, 1, 3000, 3000), 0);
}

// The pacing sleep never returns before its deadline, nor waits for a
// deadline that has passed.
TEST(PreciseSleep, WakesAtOrAfterTheDeadline) {
    for (int64_t ahead : {0LL, 200000LL, 1500000LL, 5000000LL}) {
        const int64_t deadline = precise_now_ns() + ahead;
        precise_sleep_until(deadline);
        EXPECT_GE(precise_now_ns(), deadline) << ahead << " ns ahead";
    }
    const int64_t start = precise_now_ns();
    precise_sleep_until(start - 1000000000);
    EXPECT_LT(precise_now_ns() - start, 1000000000); // at once, with room for a loaded machine
}

// Which key presses end the show: real keys do; modifiers and locks alone,
// media and system keys, and shortcuts held with Ctrl, Alt, Super or AltGr
// do not, by physical key or by key code alone.
TEST(Keys, OnlyRealKeysEndTheShow) {
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        bool ends;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, true},
        {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_NUM, true},
        {SDL_SCANCODE_7, SDLK_7, KMOD_NONE, true},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, true},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, true},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, true},
        {SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, true},
        {SDL_SCANCODE_UNKNOWN, 0x00F1, KMOD_NONE, true}, // a letter off the keyboard map
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, false},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, false},
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, false},
        {SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE, false},
        {SDL_SCANCODE_MODE, SDLK_MODE, KMOD_NONE, false},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, false},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, false},
        {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE, false},
        {SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, KMOD_NONE, false},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, KMOD_NONE, false},
        {SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, KMOD_NONE, false},
        {SDL_SCANCODE_AUDIOFASTFORWARD, SDLK_AUDIOFASTFORWARD, KMOD_NONE, false},
        {SDL_SCANCODE_BRIGHTNESSUP, SDLK_BRIGHTNESSUP, KMOD_NONE, false},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, false},
        {SDL_SCANCODE_UNKNOWN, SDLK_VOLUMEDOWN, KMOD_NONE, false}, // known by its key code only
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, false},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT, false}, // switching windows
        {SDL_SCANCODE_D, SDLK_d, KMOD_LGUI, false},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, false},
        {SDL_SCANCODE_E, SDLK_e, KMOD_MODE, false},
    };
    for (const auto &c : cases) {
        SDL_Keysym key{};
        key.scancode = c.scancode;
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(sdl_key_ends_show(key), c.ends)
            << SDL_GetScancodeName(c.scancode) << " / key code " << c.sym << " / mod " << c.mod;
    }
}

// A sound device there a moment ago that fails to open as the music starts
// (the sound server ended in between; here SDL's file output into a folder
// that is not there): the driver starts all the same, silent, mixing into
// nothing and looking for a device again every second, as after a device
// lost mid-show, so the show runs instead of ending at start-up.
#ifndef _WIN32 // SDL's file output and setenv, on POSIX systems
TEST(SoundDevice, ADeviceFailingAsTheMusicStartsLeavesTheShowSilentNotEnded) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent/resultro/sound.raw", 1);
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_mixfreq = 44100;
    MDRIVER *driver = sdl_sound_driver();
    md_driver = driver;
    EXPECT_EQ(driver->Init(), 0); // libmikmod's word for success
    EXPECT_EQ(sdl_sound_waiting(), 1);
    EXPECT_EQ(driver->PlayStart(), 0);
    sdl_sound_poll();
    EXPECT_EQ(sdl_sound_waiting(), 1);
    driver->PlayStop();
    driver->Exit();
    md_driver = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
}
#endif

} // namespace
