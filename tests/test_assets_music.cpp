// The show's module loads and plays in libmikmod, as the presentation
// plays it. make-assets' own module, played by libmikmod and by xmp, an
// independent player: it never clips, its song lasts long enough and loops
// from its restart position, and both players agree second by second on
// how loud it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <mikmod.h>

#include "app/script.h"
#include "base/data.h"
#include "own_data.h"
#include "scratch_dir.h"

namespace {

constexpr int RATE = 44100;
const char OWN_MODULE[] = "strudel.xm";
const std::string MODULE_PATH = std::string(RESULTRO_SOURCE_DIR) + "/data/" + OWN_MODULE;

// The checks of what make-assets makes skip a module someone else made.
#define SKIP_UNLESS_OWN_MODULE()                                                                   \
    if (!own_data_file(OWN_MODULE))                                                                \
    GTEST_SKIP() << "data/" << OWN_MODULE << " is not make-assets' own (data/make-assets.sha256)"

struct Rendering {
    std::vector<int16_t> samples; // interleaved stereo
    double seconds() const { return (double)samples.size() / 2 / RATE; }
};

// Root mean square of each whole second, both channels together.
std::vector<double> rms_per_second(const Rendering &r) {
    std::vector<double> out;
    const size_t per_second = 2 * RATE;
    for (size_t start = 0; start + per_second <= r.samples.size(); start += per_second) {
        double sum = 0;
        for (size_t i = start; i < start + per_second; ++i)
            sum += (double)r.samples[i] * r.samples[i];
        out.push_back(std::sqrt(sum / per_second));
    }
    return out;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b, size_t n) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// libmikmod with the presentation's settings, mixed by its own software
// mixer through the no-sound driver.
class Mikmod : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterLoader(&load_xm);
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
        md_mixfreq = RATE;
        md_reverb = 0;
        md_pansep = 128;
        md_volume = 128;
        md_musicvolume = 128;
        md_sndfxvolume = 128;
        ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    }
    static void TearDownTestSuite() { MikMod_Exit(); }

    static MODULE *load(const std::string &path = MODULE_PATH) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return nullptr;
        MODULE *m = Player_LoadFP(f, 64, 0);
        std::fclose(f);
        return m;
    }

    // Plays the module for at most max_seconds; with wrap off it stops by
    // itself at the end of the song.
    static Rendering render(MODULE *m, bool wrap, double max_seconds) {
        m->wrap = wrap ? 1 : 0;
        Player_Start(m);
        Rendering r;
        std::vector<int16_t> block(2 * 1024);
        while (Player_Active() && r.seconds() < max_seconds) {
            VC_WriteBytes((SBYTE *)block.data(), (ULONG)(block.size() * 2));
            r.samples.insert(r.samples.end(), block.begin(), block.end());
        }
        Player_Stop();
        return r;
    }
};

// The independent player's rendering of the module, once through.
Rendering render_with_xmp() {
    ScratchDir scratch("resultro-xmp-");
    Rendering r;
    if (!scratch.ok()) return r;
    const std::string wav = scratch.path() + "/song.wav";
    const std::string cmd = "xmp -q -o '" + wav + "' '" + MODULE_PATH + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(wav, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Walk the RIFF chunks to the PCM data.
        size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            uint32_t size = 0;
            for (int k = 0; k < 4; ++k) size |= (uint32_t)(uint8_t)bytes[pos + 4 + k] << (8 * k);
            if (std::string(&bytes[pos], 4) == "data") {
                const size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
                r.samples.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t lo = (uint8_t)bytes[pos + 8 + 2 * i];
                    const uint8_t hi = (uint8_t)bytes[pos + 9 + 2 * i];
                    r.samples[i] = (int16_t)(uint16_t)(lo | hi << 8);
                }
                break;
            }
            pos += 8 + size + (size & 1);
        }
    }
    return r;
}

// Any edition's module: libmikmod loads it and plays something.
TEST_F(Mikmod, PlaysTheShowsModule) {
    const std::string path =
        std::string(RESULTRO_SOURCE_DIR) + "/data/" + data_file_names[DATA_MODULE];
    MODULE *m = load(path);
    ASSERT_NE(m, nullptr) << path << ": " << MikMod_strerror(MikMod_errno);
    const Rendering r = render(m, false, 10);
    EXPECT_GT(r.seconds(), 0.5) << path;
    Player_Free(m);
}

TEST_F(Mikmod, LoadsTheModule) {
    SKIP_UNLESS_OWN_MODULE();
    MODULE *m = load();
    ASSERT_NE(m, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_GE(m->numchn, 8);
    EXPECT_GE(m->numins, 8);
    EXPECT_GT(m->reppos, 0); // the intro plays once, the rest loops
    EXPECT_LT(m->reppos, m->numpos);
    Player_Free(m);
}

// Once through: long enough, never silent for a whole second, never at
// full scale. Then looping: the music goes on across the restart.
TEST_F(Mikmod, PlaysLongAndCleanAndLoops) {
    SKIP_UNLESS_OWN_MODULE();
    MODULE *m = load();
    ASSERT_NE(m, nullptr);
    const Rendering once = render(m, false, 300);
    EXPECT_GE(once.seconds(), 90.0);
    EXPECT_LT(once.seconds(), 299.0) << "the song never ended";
    int peak = 0;
    for (int16_t s : once.samples) peak = std::max(peak, std::abs((int)s));
    EXPECT_LT(peak, 32767) << "libmikmod's mix clips";
    double quietest = 1e9;
    for (double level : rms_per_second(once)) {
        EXPECT_GT(level, 100.0);
        quietest = std::min(quietest, level);
    }
    std::printf("libmikmod: %.2f s once through, peak %.2f dBFS, quietest second %.1f dBFS RMS\n",
                once.seconds(), 20 * std::log10(peak / 32768.0),
                20 * std::log10(quietest / 32768.0));

    Player_Free(m);
    m = load(); // a played module stays at its end
    ASSERT_NE(m, nullptr);
    const Rendering looped = render(m, true, once.seconds() + 8);
    const std::vector<double> levels = rms_per_second(looped);
    ASSERT_GE(levels.size(), (size_t)once.seconds() + 7);
    for (size_t s = (size_t)once.seconds() - 2; s < levels.size(); ++s)
        EXPECT_GT(levels[s], 100.0) << "silence around the loop, second " << s;
    Player_Free(m);
}

// libmikmod and xmp differ in interpolation and volume ramping, so their
// samples differ, but the loudness of each second must follow the same
// curve: every section's build-up and drop must sound the same.
TEST_F(Mikmod, LoudnessFollowsAnIndependentPlayer) {
    SKIP_UNLESS_OWN_MODULE();
    MODULE *m = load();
    ASSERT_NE(m, nullptr);
    const Rendering ours = render(m, false, 300);
    Player_Free(m);
    const Rendering theirs = render_with_xmp();
    ASSERT_FALSE(theirs.samples.empty()) << "xmp did not render the module";
    EXPECT_NEAR(ours.seconds(), theirs.seconds(), 1.0) << "players disagree on the song's length";

    const std::vector<double> a = rms_per_second(ours), b = rms_per_second(theirs);
    const size_t n = std::min(a.size(), b.size());
    ASSERT_GE(n, (size_t)90);
    const double r = correlation(a, b, n);
    std::printf("per-second RMS correlation libmikmod/xmp over %zu s: %.4f\n", n, r);
    EXPECT_GT(r, 0.95);
    // The two mixers scale differently, but by one fixed factor: every
    // second's level ratio stays within 3 dB of the median ratio.
    std::vector<double> ratio(n);
    for (size_t i = 0; i < n; ++i) ratio[i] = a[i] / b[i];
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[n / 2];
    std::printf("level ratio libmikmod/xmp: median %.3f, range %.3f .. %.3f\n", median, sorted[0],
                sorted[n - 1]);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(20 * std::log10(ratio[i] / median), 0.0, 3.0) << "second " << i;
}

} // namespace
