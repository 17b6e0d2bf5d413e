// The embedded table of the built interface: get() throughput in MB/s of decoded output beside
// brotli's one-shot decoder on the same bodies, and the look-up cost beside an unordered_map
// over the same keys, all measured in the same run.
#include "config/fichiers/fichiers.hpp"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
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

void get(benchmark::State& state, const std::vector<Body>& bodies) {
    const auto& table = fixture().table;
    for (auto _ : state)
        for (const Body& body : bodies)
            benchmark::DoNotOptimize(table.get(body.key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_bytes(bodies)));
}

// The baseline: the one-shot decoder into a buffer of exactly the decoded size, which it can
// only do because the size is known beforehand.
void one_shot(benchmark::State& state, const std::vector<Body>& bodies) {
    for (auto _ : state)
        for (const Body& body : bodies) {
            auto out = std::make_unique_for_overwrite<std::uint8_t[]>(body.plain_size);
            std::size_t size = body.plain_size;
            if (BrotliDecoderDecompress(body.stored.size(), body.stored.data(), &size, out.get()) !=
                BROTLI_DECODER_RESULT_SUCCESS)
                std::abort();
            benchmark::DoNotOptimize(out.get());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_bytes(bodies)));
}

void BM_get_all_files(benchmark::State& state) {
    get(state, fixture().all);
}
void BM_one_shot_all_files(benchmark::State& state) {
    one_shot(state, fixture().all);
}
void BM_get_script_bundle(benchmark::State& state) {
    get(state, fixture().script);
}
void BM_one_shot_script_bundle(benchmark::State& state) {
    one_shot(state, fixture().script);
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

// Several rounds each, compared by their medians, so that a passing load on the machine shows
// as spread rather than as a result.
void rounds(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_get_all_files)->Unit(benchmark::kMillisecond)->Apply(rounds);
BENCHMARK(BM_one_shot_all_files)->Unit(benchmark::kMillisecond)->Apply(rounds);
BENCHMARK(BM_get_script_bundle)->Unit(benchmark::kMicrosecond)->Apply(rounds);
BENCHMARK(BM_one_shot_script_bundle)->Unit(benchmark::kMicrosecond)->Apply(rounds);
BENCHMARK(BM_lookup_table)->Apply(rounds);
BENCHMARK(BM_lookup_unordered_map)->Apply(rounds);

// Prints the usual table, then each pair's medians side by side.
class ComparisonReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const auto bytes = run.counters.find("bytes_per_second");
            medians_[run.run_name.function_name] = {
                bytes == run.counters.end() ? 0 : static_cast<double>(bytes->second),
                run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations)};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto mbps = [&](const char* name) { return medians_[name].bytes_per_second / 1e6; };
        const auto ns = [&](const char* name) { return medians_[name].ns_per_iteration; };
        const Fixture& f = fixture();
        std::size_t packed = 0;
        for (const Body& body : f.all)
            packed += body.stored.size();
        fmt::print("\ntable: {} files, {} bytes packed, {} plain (CPU time)\n", f.all.size(),
                   packed, plain_bytes(f.all));
        fmt::print("\n{:<34} {:>12} {:>12} {:>8}\n", "decoded output, MB/s", "get()", "one-shot",
                   "ratio");
        for (const auto& [label, ours, base] :
             {std::tuple{"all files", "BM_get_all_files", "BM_one_shot_all_files"},
              std::tuple{"script bundle", "BM_get_script_bundle", "BM_one_shot_script_bundle"}})
            fmt::print("{:<34} {:>12.0f} {:>12.0f} {:>8.2f}\n", label, mbps(ours), mbps(base),
                       mbps(ours) / mbps(base));
        fmt::print("\n{:<34} {:>12} {:>12}\n", "look-up, ns", "table", "unordered_map");
        fmt::print("{:<34} {:>12.1f} {:>12.1f}\n", "one key of the table", ns("BM_lookup_table"),
                   ns("BM_lookup_unordered_map"));
    }

  private:
    struct Median {
        double bytes_per_second = 0;
        double ns_per_iteration = 0;
    };
    std::map<std::string, Median> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ComparisonReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
