// The contrast measure: per-pixel luminance ratios of the letters over the
// background redrawn without them, gathered over a run of the show.
#include "contrast.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/display.h"
#include "app/frame.h"
#include "app/script.h"
#include "background/background.h"
#include "background/tables.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "text/font.h"
#include "text/texts.h"

namespace {

constexpr int PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int SAMPLES_PER_SECOND = 5;
constexpr int MAX_ITEMS = 64;

// Each channel's sRGB value decoded and weighted for luminance, by table.
double red_share[256], green_share[256], blue_share[256];
bool linear_ready = false;

void make_linear() {
    for (int i = 0; i < 256; i++) {
        const double c = i / 255.0;
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        red_share[i] = 0.2126 * linear;
        green_share[i] = 0.7152 * linear;
        blue_share[i] = 0.0722 * linear;
    }
    linear_ready = true;
}

// The background scaled by these factors, a tenth apart from black (0)
// to as it is (FACTORS - 1), is measured beside the real one, so a weak
// item's darkening and what its colours allow are read off directly.
constexpr int FACTORS = 11;
double factor_of(int k) {
    return k / static_cast<double>(FACTORS - 1);
}

struct Sample {
    float figure[FACTORS]; // the last is the background as it is
    int64_t frame;
    int picture;
};

struct Tracked {
    ContrastItem item;
    std::vector<Sample> samples;
};

std::vector<Tracked> items;
std::vector<const char *> heading_texts;
int sample_step = 1; // set by contrast_begin
std::vector<uint32_t> saved_frame, background, drawn;
using Lit = std::vector<std::pair<uint32_t, uint32_t>>; // (added, background) of each lit pixel
std::vector<std::pair<float, float>> lums;
TextObject saved_objects[MAX_TEXT_OBJECTS];
int32_t saved_count = 0;

// Neither entering nor leaving: drawn as it will be read.
bool fully_shown(const TextObject &o) {
    if (o.flags == 0 || !o.text) return false;
    if (o.mode == MODE_NONE) return true;
    if (o.fade_in_end_ms > now_ms) return false;
    return o.expire_ms == 0 || o.expire_ms - FADE_MS >= now_ms;
}

int page_of(const char *text) {
    const char *end = text_pages + static_cast<ptrdiff_t>(page_count) * PAGE_LINES * PAGE_LINE_SIZE;
    if (text < text_pages || text >= end) return -1;
    return static_cast<int>((text - text_pages) / (PAGE_LINES * PAGE_LINE_SIZE));
}

bool is_heading(const char *text) {
    return std::find(heading_texts.begin(), heading_texts.end(), text) != heading_texts.end();
}

int picture_shown() {
    for (int i = 0; i < 3; i++)
        if (morph_target && morph_target == bg_images[i]) return i;
    return 0;
}

Tracked &tracked(int page, const char *text) {
    for (Tracked &t : items)
        if (t.item.page == page && (page >= 0 || t.item.text == text)) return t;
    items.push_back(Tracked{{page, page >= 0 ? nullptr : text, 0.0, 0, 0, 1.0, 0.0, 0.0}, {}});
    return items.back();
}

uint8_t channel(uint32_t c, int shift) {
    return static_cast<uint8_t>(c >> shift);
}

// The ratio of the brightest CONTRAST_STRONGEST of (with, without) pairs.
double strongest_ratio(std::vector<std::pair<float, float>> &pairs) {
    const int n = static_cast<int>(pairs.size());
    if (n == 0) return 0.0;
    const int strongest = std::max(1, static_cast<int>(std::ceil(n * CONTRAST_STRONGEST)));
    std::nth_element(pairs.begin(), pairs.begin() + (strongest - 1), pairs.end(),
                     [](const std::pair<float, float> &a, const std::pair<float, float> &b) {
                         return a.first > b.first;
                     });
    double text = 0.0, under = 0.0;
    for (int i = 0; i < strongest; i++) {
        text += pairs[i].first;
        under += pairs[i].second;
    }
    return (text / strongest + 0.05) / (under / strongest + 0.05);
}

// The figure of one darkening k of the lit pixels, in pairs (reused).
float figure_of(int k, const Lit &lit, std::vector<std::pair<float, float>> &pairs) {
    const double factor = factor_of(k);
    pairs.clear();
    for (const auto &[added_rgb, under] : lit) {
        uint32_t b = 0, f = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int was = channel(under, shift);
            const int added = channel(added_rgb, shift);
            const int now = k == FACTORS - 1 ? was : static_cast<int>(was * factor + 0.5);
            b |= static_cast<uint32_t>(now) << shift;
            f |= static_cast<uint32_t>(std::min(255, now + added)) << shift;
        }
        pairs.emplace_back(static_cast<float>(relative_luminance(f)),
                           static_cast<float>(relative_luminance(b)));
    }
    return static_cast<float>(strongest_ratio(pairs));
}

// One item measured at one moment, waiting for its figures: worked out on
// threads while the run goes on, each as one thread alone would, and put
// into its sample (by index, as the samples grow meanwhile) before anyone
// reads them.
struct Job {
    Lit lit;
    float figure[FACTORS] = {};
    size_t item = 0, sample = 0;
    bool busy = false; // handed out, figures not yet put into their sample
    bool done = false; // under the pool's lock
};

// Enough jobs in flight to keep the threads fed while the run lays out
// the frames between samples.
constexpr int JOBS = 48;

// The threads wait for work for the rest of the process (never joined, so
// nothing of theirs is torn down under them).
struct JobPool {
    std::mutex lock;
    std::condition_variable wake, finished;
    int queue[JOBS] = {};
    int head = 0, count = 0;
    Job jobs[JOBS];
    int next = 0; // the job the next measure fills
    bool threads = false;
};
JobPool *pool = nullptr;

void work_out(Job &job, std::vector<std::pair<float, float>> &pairs) {
    for (int k = 0; k < FACTORS; k++) job.figure[k] = figure_of(k, job.lit, pairs);
}

void job_worker() {
    std::vector<std::pair<float, float>> pairs;
    pairs.reserve(PIXELS);
    for (;;) {
        int j;
        {
            std::unique_lock<std::mutex> guard(pool->lock);
            pool->wake.wait(guard, [] { return pool->count > 0; });
            j = pool->queue[pool->head];
            pool->head = (pool->head + 1) % JOBS;
            --pool->count;
        }
        work_out(pool->jobs[j], pairs);
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->jobs[j].done = true;
        pool->finished.notify_all();
    }
}

void start_pool() {
    if (pool) return;
    pool = new JobPool;
    const int helpers = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    pool->threads = helpers >= 1;
    for (int i = 0; i < helpers; i++) std::thread(job_worker).detach();
}

// Waits for job j's figures and puts them into their sample.
void settle(int j) {
    Job &job = pool->jobs[j];
    if (!job.busy) return;
    {
        std::unique_lock<std::mutex> guard(pool->lock);
        pool->finished.wait(guard, [&] { return job.done; });
    }
    Sample &sample = items[job.item].samples[job.sample];
    std::copy(job.figure, job.figure + FACTORS, sample.figure);
    job.busy = false;
}

void settle_all() {
    if (pool)
        for (int j = 0; j < JOBS; j++) settle(j);
}

// The next free job, its earlier figures put away.
Job &claim_job() {
    const int j = pool->next;
    pool->next = (j + 1) % JOBS;
    settle(j);
    return pool->jobs[j];
}

// Adds the sample to t, its figures from the job's lit pixels.
void record(Tracked &t, const Sample &sample, Job &job) {
    t.samples.push_back(sample);
    job.item = static_cast<size_t>(&t - items.data());
    job.sample = t.samples.size() - 1;
    job.busy = true;
    if (!pool->threads) {
        work_out(job, lums);
        job.done = true;
        settle(static_cast<int>(&job - pool->jobs));
        return;
    }
    std::lock_guard<std::mutex> guard(pool->lock);
    job.done = false;
    pool->queue[(pool->head + pool->count) % JOBS] = static_cast<int>(&job - pool->jobs);
    ++pool->count;
    pool->wake.notify_one();
}

// Nobody sees the frames of a measuring run: its letters are drawn only
// where they are measured.
void skip_glyph(int, float, float, float, float, int, Colour, Colour, float) {}

// Draws only the objects keep() picks, onto black, which gives what they
// add to each pixel (into lit, with the background under each); the frame
// over any background is that added with saturation, as the filler adds it.
template <typename Keep> bool measure(Keep keep, Lit &lit) {
    memcpy(text_objects, saved_objects, sizeof saved_objects);
    text_count = saved_count;
    bool any = false;
    for (int i = 0; i < text_count; i++) {
        if (keep(i))
            any = true;
        else
            text_objects[i].flags = 0;
    }
    if (!any) return false;
    memset(frame_buffer, 0, PIXELS * 4);
    // A measuring run lays out its letters but draws only these.
    const bool skipping = draw_glyph_hook == skip_glyph;
    if (skipping) draw_glyph_hook = nullptr;
    update_texts();
    if (skipping) draw_glyph_hook = skip_glyph;
    lit.clear();
    for (int i = 0; i < PIXELS; i++)
        if (frame_buffer[i] != 0) lit.emplace_back(frame_buffer[i], background[i]);
    return !lit.empty();
}

// The figure an item reaches for nine tenths of its sampled moments, with
// the background scaled by factor k; the sample it falls on.
const Sample &tenth(Tracked &t, int k) {
    std::vector<const Sample *> order;
    for (const Sample &s : t.samples) order.push_back(&s);
    const size_t at = order.size() / 10;
    std::nth_element(order.begin(), order.begin() + at, order.end(),
                     [k](const Sample *a, const Sample *b) { return a->figure[k] < b->figure[k]; });
    return *order[at];
}

void summarise(Tracked &t) {
    ContrastItem &item = t.item;
    if (t.samples.empty()) return;
    const Sample &weak = tenth(t, FACTORS - 1);
    item.weakest = weak.figure[FACTORS - 1];
    item.frame = weak.frame;
    item.picture = weak.picture;
    item.ceiling = std::max(static_cast<double>(tenth(t, 0).figure[0]), item.weakest);
    item.darken = 1.0;
    item.darkened = item.weakest;
    if (item.weakest >= CONTRAST_GOOD) return;
    // The mildest darkening that reaches the good ratio, else the readable
    // one; else the darkest tried, which says how far it falls short.
    for (double goal : {CONTRAST_GOOD, CONTRAST_READABLE + 0.5, CONTRAST_READABLE}) {
        for (int k = FACTORS - 2; k >= 1; k--) {
            const double figure = tenth(t, k).figure[k];
            if (figure >= goal) {
                item.darken = factor_of(k);
                item.darkened = figure;
                return;
            }
        }
    }
    item.darken = factor_of(1);
    item.darkened = tenth(t, 1).figure[1];
}

bool summarised = false;

int64_t show_frames = 0;
int show_fps = 60;

int32_t show_clock() {
    return static_cast<int32_t>(show_frames * 1000 / show_fps);
}

int measuring_open(const char *, int, int) {
    return 1;
}

int measuring_present(const uint32_t *) {
    contrast_take(show_frames);
    ++show_frames;
    return 1;
}

int measuring_close() {
    return 1;
}

const DisplayLayer measuring_layer = {measuring_open, measuring_present, measuring_close};

} // namespace

double relative_luminance(uint32_t rgb) {
    if (!linear_ready) make_linear();
    return red_share[channel(rgb, 16)] + green_share[channel(rgb, 8)] + blue_share[channel(rgb, 0)];
}

double text_contrast(const uint32_t *with_text, const uint32_t *without, int count) {
    std::vector<std::pair<float, float>> pairs;
    for (int i = 0; i < count; i++)
        if (with_text[i] != without[i])
            pairs.emplace_back(static_cast<float>(relative_luminance(with_text[i])),
                               static_cast<float>(relative_luminance(without[i])));
    return strongest_ratio(pairs);
}

void contrast_begin(int fps) {
    if (!linear_ready) make_linear(); // before any thread reads the tables
    start_pool();
    settle_all(); // nothing of an earlier run is left in flight
    items.clear();
    items.reserve(MAX_ITEMS);
    summarised = false;
    sample_step = std::max(1, fps / SAMPLES_PER_SECOND);
    saved_frame.assign(PIXELS, 0);
    background.assign(PIXELS, 0);
    lums.reserve(PIXELS);
    heading_texts.clear();
    for (int i = 0; i < credit_step_count; i++)
        if (credit_steps[i].action == STEP_ADD_HEADING)
            heading_texts.push_back(credit_steps[i].look.text);
    for (int i = 0; i < loop_step_count; i++)
        if (loop_steps[i].action == STEP_ADD_HEADING)
            heading_texts.push_back(loop_steps[i].look.text);
}

void contrast_take(int64_t frame) {
    if (frame % sample_step != 0 || !frame_buffer || text_count == 0) return;
    // What is fully on screen: whole pages (all their lines in) and headings.
    int lines[MAX_ITEMS] = {0};
    bool full[MAX_ITEMS];
    for (bool &f : full) f = true;
    bool headings = false;
    for (int i = 0; i < text_count; i++) {
        const TextObject &o = text_objects[i];
        if (o.flags == 0 || !o.text) continue;
        const int page = page_of(o.text);
        if (page >= 0 && page < MAX_ITEMS) {
            lines[page]++;
            if (!fully_shown(o)) full[page] = false;
        } else if (fully_shown(o) && is_heading(o.text)) {
            headings = true;
        }
    }
    bool pages = false;
    for (int p = 0; p < MAX_ITEMS && p < page_count; p++)
        if (lines[p] == PAGE_LINES && full[p]) pages = true;
    if (!pages && !headings) return;

    memcpy(saved_frame.data(), frame_buffer, PIXELS * 4);
    memcpy(saved_objects, text_objects, sizeof saved_objects);
    saved_count = text_count;
    // The background alone: the morph has already stepped for this frame.
    draw_pattern(now_ms);
    memcpy(background.data(), frame_buffer, PIXELS * 4);

    Sample sample;
    sample.frame = frame;
    sample.picture = picture_shown();
    for (int p = 0; p < MAX_ITEMS && p < page_count; p++) {
        if (lines[p] != PAGE_LINES || !full[p] || items.size() >= MAX_ITEMS) continue;
        Job &job = claim_job();
        if (measure([&](int i) { return page_of(saved_objects[i].text) == p; }, job.lit))
            record(tracked(p, nullptr), sample, job);
    }
    for (int j = 0; j < saved_count; j++) {
        const TextObject &o = saved_objects[j];
        if (!fully_shown(o) || !is_heading(o.text) || items.size() >= MAX_ITEMS) continue;
        Job &job = claim_job();
        if (measure([&](int i) { return i == j; }, job.lit))
            record(tracked(-1, o.text), sample, job);
    }

    memcpy(text_objects, saved_objects, sizeof saved_objects);
    text_count = saved_count;
    memcpy(frame_buffer, saved_frame.data(), PIXELS * 4);
}

void contrast_draw_frames(bool drawn) {
    draw_glyph_hook = drawn ? nullptr : skip_glyph;
    frame_background = drawn;
}

int contrast_item_count() {
    return static_cast<int>(items.size());
}

const ContrastItem &contrast_item(int index) {
    if (!summarised) {
        settle_all();
        for (Tracked &t : items) summarise(t);
        summarised = true;
    }
    return items[index].item;
}

const ContrastItem *contrast_page(int page) {
    for (int i = 0; i < contrast_item_count(); i++)
        if (items[i].item.page == page) return &contrast_item(i);
    return nullptr;
}

void contrast_name(const ContrastItem &item, char *out, int size) {
    if (item.page >= 0)
        snprintf(out, size, "page %s", page_labels[item.page]);
    else
        snprintf(out, size, "heading \"%.40s\"", item.text);
}

bool contrast_limited_by_colours(const ContrastItem &item) {
    return item.ceiling < CONTRAST_READABLE;
}

int contrast_page_of(const char *text) {
    return page_of(text);
}

const char *contrast_picture_path(const ContrastItem &item) {
    static char path[4096 + 64];
    const char *name = data_file_names[item.picture];
    if (!data_file_path(name, path, sizeof path)) snprintf(path, sizeof path, "%s", name);
    return path;
}

void contrast_advice(const ContrastItem &item, char *out, int size) {
    const char *path = contrast_picture_path(item);
    if (contrast_limited_by_colours(item)) {
        snprintf(out, size,
                 "its colours allow about %.1f:1 at most, however dark the picture: brighter "
                 "letter colours in the show file would help, no picture can",
                 item.ceiling);
        return;
    }
    snprintf(out, size,
             "darken the picture: convert %s -evaluate multiply %.2f -type TrueColor BMP3:%s "
             "(measured: %.1f:1 then), and look again with resultro-capture --sheet",
             path, item.darken, path, item.darkened);
}

int contrast_run_show(int fps) {
    show_fps = fps;
    show_frames = 0;
    contrast_begin(fps);
    set_all_text_mode(MODE_NONE);
    // The show's own start-up without the music: libmikmod keeps what is
    // registered with it for the life of the process, and a caller may
    // still want to open it its own way. With nothing playing, the frame
    // loop's music update does nothing.
    frame_buffer = static_cast<uint32_t *>(malloc(PIXELS * 4));
    const bool started =
        frame_buffer && init_background(data_file_names + DATA_BACKGROUND_1) && load_font();
    if (started) {
        build_sine_tables();
        clock_use(show_clock);
        display_use(&measuring_layer);
        contrast_draw_frames(false);
        run_credits();
        run_loop_pass();
        contrast_draw_frames(true);
        display_use(nullptr);
        clock_use(nullptr);
    }
    set_all_text_mode(MODE_NONE);
    free_background();
    free(frame_buffer);
    frame_buffer = nullptr;
    return started ? 1 : 0;
}
