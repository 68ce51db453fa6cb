// Reading a results CSV of the largest size a show takes (just under
// 4 MiB): every row with a bonus and a reason of its own, the case where
// each reason was once compared with every one before it, and the same
// size of plain rows beside it. A second is the budget for either.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "results.h"

namespace {

constexpr size_t RESULTS_LIMIT = 4 * 1024 * 1024;

// Rows made by row(i) until the next would pass the limit.
template <typename Row> std::string csv(const std::string &header, Row row) {
    std::string text = header;
    for (int i = 0;; i++) {
        const std::string next = row(i);
        if (text.size() + next.size() >= RESULTS_LIMIT) return text;
        text += next;
    }
}

void read_all(benchmark::State &state, const std::string &text) {
    size_t rows = 0;
    for (auto _ : state) {
        Results results;
        std::vector<Note> notes;
        read_results_csv(text, "votes.csv", &results, &notes);
        rows = results.ranked.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DistinctBonusReasons(benchmark::State &state) {
    static const std::string text = csv("author,song,points,bonus,reason\n", [](int i) {
        const std::string n = std::to_string(i);
        return "a" + n + ",s,5,+1,r" + n + "\n";
    });
    read_all(state, text);
}
BENCHMARK(BM_DistinctBonusReasons)->Unit(benchmark::kMillisecond);

void BM_PlainVotes(benchmark::State &state) {
    static const std::string text = csv("author,song,vote 1,vote 2,vote 3\n", [](int i) {
        const std::string n = std::to_string(i);
        return "author " + n + ",song " + n + ",7,8.5,6\n";
    });
    read_all(state, text);
}
BENCHMARK(BM_PlainVotes)->Unit(benchmark::kMillisecond);

} // namespace
