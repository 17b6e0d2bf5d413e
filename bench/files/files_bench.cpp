// The embedded table of the built interface: get() throughput in MB/s of decoded output beside
// brotli's one-shot decoder on the same bodies, round by round, and the look-up cost beside an
// unordered_map over the same keys, all measured in the same run.
//
//   desk_files_bench [--rounds=5] [--seconds=1] [Google Benchmark options for the look-ups]
#include "config/fichiers/fichiers.hpp"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Body {
    desk::FileKey key;
    std::span<const std::uint8_t> stored;
    std::size_t plain_size;
};

struct Fixture {
    desk::EmbeddedFileTable table = vd::table_fichiers_embarques();
    std::vector<Body> all;
    std::vector<Body> script; // the script bundle alone: the output buffer grows several times
    std::vector<std::string> keys;

    Fixture() {
        for (const desk::EmbeddedFile& entry : table.files().entries) {
            const auto plain = table.get(desk::FileKey::from_path(entry.key()));
            if (!plain)
                std::abort();
            Body body{desk::FileKey::from_path(entry.key()), entry.body(), plain->size()};
            if (entry.key().starts_with("/assets/index-") && entry.key().ends_with(".js"))
                script.push_back(body);
            all.push_back(std::move(body));
            keys.emplace_back(entry.key());
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::size_t plain_bytes(const std::vector<Body>& bodies) {
    std::size_t total = 0;
    for (const Body& body : bodies)
        total += body.plain_size;
    return total;
}

// One pass over `bodies` through the table's get().
void get_pass(const std::vector<Body>& bodies) {
    const auto& table = fixture().table;
    for (const Body& body : bodies)
        benchmark::DoNotOptimize(table.get(body.key));
}

// The baseline: one pass of the one-shot decoder into buffers of exactly the decoded size,
// which it can only do because the size is known beforehand.
void one_shot_pass(const std::vector<Body>& bodies) {
    for (const Body& body : bodies) {
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(body.plain_size);
        std::size_t size = body.plain_size;
        if (BrotliDecoderDecompress(body.stored.size(), body.stored.data(), &size, out.get()) !=
            BROTLI_DECODER_RESULT_SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(out.get());
    }
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Pass> double timed(Pass pass) {
    const double start = thread_cpu_seconds();
    pass();
    return thread_cpu_seconds() - start;
}

struct Round {
    double get_mbps, one_shot_mbps;
    double ratio() const { return get_mbps / one_shot_mbps; }
};

// One round: passes of get() and of the one-shot decoder taken in turn (which goes first
// alternates), so that a load passing over the machine weighs on both alike, until each has
// had `seconds` of this thread's CPU time.
Round measure_round(const std::vector<Body>& bodies, double seconds) {
    double get_time = 0, one_shot_time = 0;
    std::size_t passes = 0;
    while (get_time < seconds || one_shot_time < seconds) {
        if (passes % 2 == 0) {
            get_time += timed([&] { get_pass(bodies); });
            one_shot_time += timed([&] { one_shot_pass(bodies); });
        } else {
            one_shot_time += timed([&] { one_shot_pass(bodies); });
            get_time += timed([&] { get_pass(bodies); });
        }
        ++passes;
    }
    const double megabytes = double(passes * plain_bytes(bodies)) / 1e6;
    return {megabytes / get_time, megabytes / one_shot_time};
}

// Every round's figures, then the range of the ratio over the rounds.
void compare_decoding(const char* label, const std::vector<Body>& bodies, int rounds,
                      double seconds) {
    fmt::print("\n{} ({} files, {} bytes plain), decoded output in MB/s of this thread's CPU "
               "time\n{:<8} {:>10} {:>10} {:>8}\n",
               label, bodies.size(), plain_bytes(bodies), "round", "get()", "one-shot", "ratio");
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const Round r = measure_round(bodies, seconds);
        fmt::print("{:<8} {:>10.0f} {:>10.0f} {:>8.3f}\n", round, r.get_mbps, r.one_shot_mbps,
                   r.ratio());
        std::fflush(stdout);
        ratios.push_back(r.ratio());
    }
    std::ranges::sort(ratios);
    fmt::print("ratio over {} rounds: lowest {:.3f}, median {:.3f}, highest {:.3f}\n", rounds,
               ratios.front(), ratios[ratios.size() / 2], ratios.back());
}

void BM_lookup_table(benchmark::State& state) {
    const auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.table.find(f.keys[i]));
        i = i + 1 == f.keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_lookup_unordered_map(benchmark::State& state) {
    const auto& f = fixture();
    std::unordered_map<std::string_view, const desk::EmbeddedFile*> map;
    for (const desk::EmbeddedFile& entry : f.table.files().entries)
        map.emplace(entry.key(), &entry);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(f.keys[i]));
        i = i + 1 == f.keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Each repetition is shown, then their median.
void rounds(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(false);
}

BENCHMARK(BM_lookup_table)->Apply(rounds);
BENCHMARK(BM_lookup_unordered_map)->Apply(rounds);

// Reads --rounds=N and --seconds=S (the CPU time each side gets per round) off the command
// line, leaving the rest to Google Benchmark.
struct Settings {
    int rounds = 5;
    double seconds = 1.0;
};

Settings take_settings(int& argc, char** argv) {
    Settings settings;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--rounds="))
            settings.rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (arg.starts_with("--seconds="))
            settings.seconds = std::max(0.01, std::atof(argv[i] + 10));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = take_settings(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Fixture& f = fixture();
    std::size_t packed = 0;
    for (const Body& body : f.all)
        packed += body.stored.size();
    fmt::print("table: {} files, {} bytes packed, {} plain\n", f.all.size(), packed,
               plain_bytes(f.all));
    compare_decoding("all files", f.all, settings.rounds, settings.seconds);
    compare_decoding("script bundle", f.script, settings.rounds, settings.seconds / 4);
    fmt::print("\nlook-up of one key: the table beside an unordered_map\n");
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
