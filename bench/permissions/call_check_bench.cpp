// Cost of checking one call from a page, beside a bare ordered-map lookup of the same key
// among the same 98 keys (the least any table-based check must do).
#include "config/permissions/permissions.hpp"
#include "platform/core/permissions/call_check.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

// Built once and shared by every benchmark below, so all of them check against the same authority,
// key and origin rule.
struct Fixture {
    desk::PermissionAuthority authority =
        desk::PermissionAuthority::build(vd::construire_catalogue(), vd::construire_table("main"));
    desk::CallKey key = desk::CallKey::generate();
    desk::OriginRule rule{"desk://localhost", {}};
};

// A function-local static: the first call builds the authority, and each benchmark calls this
// before its timed loop, so that cost stays out of the measurements.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void check(benchmark::State& state, const char* command) {
    auto& f = fixture();
    // The call carries the fixture key's own text and a page under the rule's origin.
    const desk::RawCall call{command, f.key.text(), "desk://localhost/index.html", "main", "main"};
    for (auto _ : state)
        benchmark::DoNotOptimize(desk::check_call(f.authority, f.key, f.rule, call));
}

void BM_check_allowed(benchmark::State& state) {
    check(state, "desk:window|start_dragging");
}
void BM_check_refused(benchmark::State& state) {
    check(state, "desk:window|set_icon");
}

// The map is filled from the authority's allowed keys, so the lookup runs over the same key set.
// The std::less<> comparator lets find take the string_view without building a std::string.
void BM_bare_map_lookup(benchmark::State& state) {
    std::map<std::string, int, std::less<>> keys;
    for (const auto& [key, grants] : fixture().authority.allowed())
        keys.emplace(key, 0);
    const std::string_view wanted = "desk:window|start_dragging";
    for (auto _ : state)
        benchmark::DoNotOptimize(keys.find(wanted));
}

// Calls the authority's lookup directly, with the same command and window names and a local
// origin.
void BM_resolve_access(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.authority.resolve_access("desk:window|start_dragging", "main",
                                                            "main", desk::CallOrigin::local));
}

BENCHMARK(BM_bare_map_lookup);
BENCHMARK(BM_resolve_access);
BENCHMARK(BM_check_allowed);
BENCHMARK(BM_check_refused);

} // namespace

BENCHMARK_MAIN();
