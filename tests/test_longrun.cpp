// Hours of presentation, headless: the real start-up, the credits, then
// pass after pass of the loop against a virtual clock, watched from a
// presenter that only observes. Checks the table's bounds, the pass
// lengths, that memory stays flat and that no frame touches the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <unistd.h>
#include <vector>

#include <mikmod.h>

#include "base/data.h"
#include "base/clock.h"
#include "app/display.h"
#include "app/frame.h"
#include "app/music.h"
#include "app/script.h"
#include "app/timeline.h"
#include "app/startup.h"
#include "background/background.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define LONGRUN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LONGRUN_SANITIZED 1
#endif

// The sanitizers bring their own allocator; there the heap is not counted.
#if !defined(LONGRUN_SANITIZED) && defined(__GLIBC__)
#define LONGRUN_COUNT_HEAP 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> heap_allocs{0};
std::atomic<long> heap_frees{0};

} // namespace

#if defined(LONGRUN_COUNT_HEAP)
// Every allocation in the process, the libraries' included, passes through
// here; glibc's own entry points do the work.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

static inline void note_alloc() {
    if (counting.load(std::memory_order_relaxed))
        heap_allocs.fetch_add(1, std::memory_order_relaxed);
}

void *malloc(size_t n) noexcept {
    note_alloc();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) noexcept {
    note_alloc();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) noexcept {
    note_alloc();
    return __libc_realloc(p, n);
}
void *memalign(size_t align, size_t n) noexcept {
    note_alloc();
    return __libc_memalign(align, n);
}
void *aligned_alloc(size_t align, size_t n) noexcept {
    note_alloc();
    return __libc_memalign(align, n);
}
int posix_memalign(void **out, size_t align, size_t n) noexcept {
    note_alloc();
    if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) noexcept {
    if (p && counting.load(std::memory_order_relaxed))
        heap_frees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}

// The C++ heap goes the same way, so it is counted once, in malloc.
void *operator new(size_t n) {
    void *p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t n) {
    return operator new(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept {
    return malloc(n ? n : 1);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept {
    return malloc(n ? n : 1);
}
void operator delete(void *p) noexcept {
    free(p);
}
void operator delete[](void *p) noexcept {
    free(p);
}
void operator delete(void *p, size_t) noexcept {
    free(p);
}
void operator delete[](void *p, size_t) noexcept {
    free(p);
}
#endif

namespace {

#if defined(LONGRUN_SANITIZED)
// Under the sanitizers two passes at a lower rate keep the run short.
constexpr int FPS = 10;
constexpr int PASSES = 2;
#else
// 12 frames a second keeps hours of presentation under a minute of machine
// time and still runs every path: each 500 ms transition gets 6 frames,
// each 300 ms page wait 4 or 5, and a morph whose image is selected again
// within 256 frames is taken over part-way, as on a slow machine. 50
// passes of a pass of 3.6 min are three hours.
constexpr int FPS = 12;
constexpr int PASSES = 50;
#endif

constexpr int32_t FRAME_MS = (1000 + FPS - 1) / FPS;
constexpr int CLOSE_RESULT = 7; // what the display layer's close returns
// Resident pages that may come and go between the first and the last
// pass (page cache of libraries, the stack): 256 KiB.
constexpr long RSS_SLACK_PAGES = 64;

struct PassRecord {
    int32_t start_ms, end_ms;
    int titles;         // frames on which the title first appeared
    int count_before;   // table size when the title was added
    int title_position; // its index in the table
    int max_alive;      // largest table in the pass
    int count_at_end;   // table size when the pass ends
    long rss_pages;     // resident set at the pass's end
};

struct Watch {
    int64_t frames;
    int pass; // -1 during the credits
    bool prev_title;
    int prev_count;
    int prev_morph_left;
    int morph_starts, morphs_cut_short;
    int max_alive_credits;
    // Waits, told apart by wait_start_ms: each one's last frame must be
    // the first to reach its deadline.
    int32_t wait_start, last_now;
    long waits_seen, waits_off, waits_checked;
    int32_t max_overrun;
    int opens;
    char open_title[64];
    int open_width, open_height;
    bool background_before_open, font_before_open, music_before_open, sines_before_open;
    PassRecord passes[PASSES];
} watch;

int32_t virtual_clock() {
    return static_cast<int32_t>(watch.frames * 1000 / FPS);
}

int observing_open(const char *title, int width, int height) {
    watch.opens++;
    snprintf(watch.open_title, sizeof watch.open_title, "%s", title);
    watch.open_width = width;
    watch.open_height = height;
    // Where the display stands in the start-up order.
    watch.background_before_open = bg_images[2] != nullptr;
    watch.font_before_open = font_texture != nullptr;
    watch.music_before_open = music_module != nullptr;
    watch.sines_before_open = sine_table[512] != 0.0f;
    return 1;
}

// The pass's title: the first text the loop adds, told by its pointer.
const char *title_text = nullptr;

bool shows_title() {
    for (int p = 0; p < text_count; p++)
        if (text_objects[p].text == title_text) return true;
    return false;
}

int title_position() {
    for (int p = 0; p < text_count; p++)
        if (text_objects[p].text == title_text) return p;
    return -1;
}

// The lengths of the waits in script order: the credits, then one pass,
// listed before the run so that the frames allocate nothing.
std::vector<int32_t> credit_waits, loop_waits;
int credit_wait_count, loop_wait_count;
int32_t pass_ms; // nominal: the sum of a pass's waits

// The waits of pass (0 the credits, 1 the loop's first) in ms, in order.
std::vector<int32_t> list_waits(int pass) {
    std::vector<int32_t> out;
    Timeline t = edition_timeline(0);
    TimedStep e;
    while (timeline_next(&t, &e) && e.pass <= pass)
        if (e.pass == pass && (e.effect == EFFECT_WAIT || e.effect == EFFECT_PAGE_LINE))
            out.push_back(static_cast<int32_t>(e.end - e.start));
    return out;
}

// Morphs a pass starts that the next selection takes over before their 256
// frames are done, the last pass's last one excepted (the run ends).
int morphs_cut_short_in(int passes) {
    const Timeline timeline = edition_timeline(0);
    const int64_t begin = timeline_pass_start(timeline, 1);
    const int64_t t = timeline_pass_start(timeline, 2) - begin;
    std::vector<int64_t> at; // nominal ms of each selection within a pass
    Timeline walk = timeline;
    TimedStep e;
    while (timeline_next(&walk, &e) && e.pass <= 1)
        if (e.pass == 1 && e.effect == EFFECT_PICTURE) at.push_back(e.start - begin);
    int cut = 0;
    for (size_t i = 0; i < at.size(); i++) {
        const int64_t gap = i + 1 < at.size() ? at[i + 1] - at[i] : t - at[i] + at[0];
        if (gap * FPS / 1000 < 256) cut += i + 1 < at.size() ? passes : passes - 1;
    }
    return cut;
}

int count_steps(const ScriptStep *steps, int count, int action) {
    int n = 0;
    for (int i = 0; i < count; i++) n += steps[i].action == action;
    return n;
}

int32_t wait_length(long w) {
    if (w < credit_wait_count) return credit_waits[w];
    return loop_waits[(w - credit_wait_count) % loop_wait_count];
}

// Judges the wait that just ended by the now_ms of its last frame.
void close_wait() {
    if (watch.waits_seen == 0) return;
    const int32_t over = watch.last_now - watch.wait_start - wait_length(watch.waits_seen - 1);
    if (over < 0 || over >= FRAME_MS) watch.waits_off++;
    if (over > watch.max_overrun) watch.max_overrun = over;
    watch.waits_checked++;
}

// Observes only; nothing here allocates.
int observing_present(const uint32_t *) {
    counting.store(true, std::memory_order_relaxed);
    ++watch.frames;
    if (watch.waits_seen == 0 || wait_start_ms != watch.wait_start) {
        close_wait();
        watch.wait_start = wait_start_ms;
        watch.waits_seen++;
    }
    watch.last_now = now_ms;
    if (watch.pass < 0) {
        if (text_count > watch.max_alive_credits) watch.max_alive_credits = text_count;
    } else {
        PassRecord &r = watch.passes[watch.pass];
        if (text_count > r.max_alive) r.max_alive = text_count;
        const bool title = shows_title();
        if (title && !watch.prev_title) {
            r.titles++;
            r.count_before = watch.prev_count;
            r.title_position = title_position();
        }
        watch.prev_title = title;
    }
    if (morph_frames_left > watch.prev_morph_left) {
        watch.morph_starts++;
        if (watch.prev_morph_left != 0) watch.morphs_cut_short++;
    }
    watch.prev_morph_left = morph_frames_left;
    watch.prev_count = text_count;
    return 1;
}

int observing_close() {
    return CLOSE_RESULT;
}

const DisplayLayer observing_layer = {observing_open, observing_present, observing_close};

// Resident pages from /proc/self/statm, read with plain system calls so
// the reading itself stays off the heap.
long resident_pages() {
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return -1;
    char buf[128];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return -1;
    buf[n] = 0;
    const char *p = buf;
    while (*p && *p != ' ') p++; // total size
    while (*p == ' ') p++;
    long pages = 0;
    for (; *p >= '0' && *p <= '9'; p++) pages = pages * 10 + (*p - '0');
    return pages;
}

TEST(LongRun, HoursOfPresentationStayBoundedSteadyAndOffTheHeap) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    memset(&watch, 0, sizeof watch);
    watch.pass = -1;
    credit_waits = list_waits(0);
    loop_waits = list_waits(1);
    credit_wait_count = static_cast<int>(credit_waits.size());
    loop_wait_count = static_cast<int>(loop_waits.size());
    ASSERT_GT(loop_wait_count, 0);
    pass_ms = 0;
    for (int32_t w : loop_waits) pass_ms += w;
    for (int i = 0; i < loop_step_count && !title_text; i++)
        if (loop_steps[i].action == STEP_ADD || loop_steps[i].action == STEP_ADD_HEADING)
            title_text = loop_steps[i].look.text;
    ASSERT_NE(title_text, nullptr) << "the loop adds no text";
    const int passes_cut_short = morphs_cut_short_in(PASSES);
    clock_use(virtual_clock);
    display_use(&observing_layer);
    // The core registers no sound device: libmikmod plays on its no-sound
    // driver, as on a machine without audio.

    ASSERT_EQ(startup(), 1);
    data_use_root(nullptr);
    EXPECT_EQ(md_driver, &drv_nos);
    EXPECT_TRUE(Player_Active()) << "the module plays before the first frame";
    EXPECT_EQ(watch.opens, 1);
    EXPECT_STREQ(watch.open_title, show_title);
    EXPECT_EQ(watch.open_width, 320);
    EXPECT_EQ(watch.open_height, 240);
    EXPECT_TRUE(watch.background_before_open);
    EXPECT_TRUE(watch.font_before_open);
    EXPECT_FALSE(watch.music_before_open) << "the display opens before the music";
    EXPECT_FALSE(watch.sines_before_open) << "the sine tables come last";
    EXPECT_EQ(sine_table[512], 1.0f);

    run_credits();
    for (int k = 0; k < PASSES; k++) {
        PassRecord &r = watch.passes[k];
        watch.pass = k;
        r.start_ms = clock_ms();
        run_loop_pass();
        r.end_ms = clock_ms();
        r.count_at_end = text_count;
        r.rss_pages = resident_pages();
    }
    counting.store(false, std::memory_order_relaxed);
    close_wait();
    const long allocs = heap_allocs.load();
    const long frees = heap_frees.load();

    EXPECT_EQ(shutdown(), CLOSE_RESULT) << "shutdown returns the display's close result";
    EXPECT_EQ(frame_buffer, nullptr);
    EXPECT_EQ(music_module, nullptr);
    clock_use(nullptr);
    display_use(nullptr);
    free(font_texture); // load_font keeps it for the process
    font_texture = nullptr;

    EXPECT_GE(virtual_clock(), PASSES * pass_ms);
    EXPECT_LE(watch.max_alive_credits, MAX_TEXT_OBJECTS);
#if defined(LONGRUN_COUNT_HEAP)
    EXPECT_EQ(allocs, 0) << "heap allocations over " << watch.frames << " frames";
    EXPECT_EQ(frees, 0) << "heap releases over " << watch.frames << " frames";
#else
    (void)allocs;
    (void)frees;
#endif
    // Every selection starts a morph; at a low rate some are retargeted early.
    EXPECT_EQ(watch.morph_starts,
              count_steps(credit_steps, credit_step_count, STEP_BACKGROUND) +
                  PASSES * count_steps(loop_steps, loop_step_count, STEP_BACKGROUND));
    EXPECT_EQ(watch.morphs_cut_short, passes_cut_short);

    EXPECT_EQ(watch.waits_checked, credit_wait_count + PASSES * loop_wait_count);
    EXPECT_EQ(watch.waits_off, 0) << "waits whose last frame was not the first past the deadline";
    EXPECT_LT(watch.max_overrun, FRAME_MS);

    int32_t shortest = INT32_MAX, longest = 0;
    for (int k = 0; k < PASSES; k++) {
        SCOPED_TRACE("pass " + std::to_string(k));
        const PassRecord &r = watch.passes[k];
        const int32_t length = r.end_ms - r.start_ms;
        // Wait to wait, each also holds the drawing of the frame that ended
        // it: one to two frames over its nominal length.
        EXPECT_GE(length, pass_ms + loop_wait_count * (1000 / FPS));
        EXPECT_LE(length, pass_ms + 2 * loop_wait_count * FRAME_MS);
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
        EXPECT_EQ(r.titles, 1);
        EXPECT_LE(r.max_alive, MAX_TEXT_OBJECTS);
        // From the second pass on, each pass meets the table as the last
        // one left it: nothing piles up.
        if (k >= 1) {
            const PassRecord &first = watch.passes[1];
            EXPECT_EQ(r.count_before, first.count_before) << "table size at the title";
            EXPECT_EQ(r.title_position, first.title_position);
            EXPECT_EQ(r.max_alive, first.max_alive);
            EXPECT_EQ(r.count_at_end, first.count_at_end);
        }
        EXPECT_GT(r.rss_pages, 0);
    }
    EXPECT_LE(longest - shortest, FRAME_MS) << "pass lengths drift";
    printf("%lld frames at %d fps, %d ms of presentation; passes %d..%d ms, longest wait "
           "overrun %d ms; resident %ld -> %ld pages\n",
           static_cast<long long>(watch.frames), FPS, virtual_clock(), shortest, longest,
           watch.max_overrun, watch.passes[0].rss_pages, watch.passes[PASSES - 1].rss_pages);
    const long rss_growth = watch.passes[PASSES - 1].rss_pages - watch.passes[0].rss_pages;
    EXPECT_LE(rss_growth, RSS_SLACK_PAGES) << "resident pages grew over the run";
}

} // namespace
