/*
 * Counts heap use for the whole program and measures one bridge dispatch with it. The replaced
 * operator new and delete add and subtract malloc's usable size of each block in a live total and
 * keep a running peak. Bridge::settle resets that peak to the current total, dispatches one
 * message on a headless host whose executor runs work inline, and reports elapsed time, peak above
 * the starting total, and the answer. The builders at the end make messages of an exact size for
 * the shapes being compared.
 */
#include "tests/host/message_cost.hpp"

#include "platform/core/app/bridge.hpp"
#include "platform/core/app/testing/headless_host.hpp"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>

namespace {

// Heap held now, and the most held since the last reset: malloc's own size of each block, so
// that a release takes off exactly what its allocation added.
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// A null block becomes bad_alloc, as operator new requires. The peak is raised in a
// compare-exchange loop: on failure seen is reloaded, and the loop stops once the stored peak is
// already at least now.
void* counted(void* block) {
    if (!block)
        throw std::bad_alloc();
    const std::size_t size = malloc_usable_size(block);
    const std::size_t now = live.fetch_add(size) + size;
    for (std::size_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return block;
}

// A null block adds nothing to the count.
void released(void* block) noexcept {
    if (block)
        live.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

// Every other form (arrays, nothrow) comes down to these in the standard library.
void* operator new(std::size_t size) {
    // A zero-byte request asks malloc for 1 byte, so it does not come back null and get treated by
    // counted as failure.
    return counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc requires: size 10 at
    // alignment 64 gives (10+63)/64*64 = 64.
    return counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}
void operator delete(void* block) noexcept {
    released(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    released(block);
}
// The size and alignment arguments are not needed, because malloc_usable_size recovers the block's
// size.
void operator delete(void* block, std::size_t) noexcept {
    released(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    released(block);
}

namespace message_cost {

namespace {

// The same key goes into the dispatcher and head(), so built messages pass the key check and reach
// the permission check.
const auto KEY = desk::CallKey::from_bytes({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3});

} // namespace

// An authority built from empty tables grants no command, and the executor runs each piece of work
// immediately on the caller's thread.
struct Bridge::Host {
    desk::testing::HeadlessHost app;
    desk::BridgeDispatcher dispatcher{
        std::make_shared<const desk::PermissionAuthority>(desk::PermissionAuthority::build({}, {})),
        KEY,
        {"desk://localhost", {}},
        [](std::function<void()> work) { work(); }};
};

Bridge::Bridge() : host_(std::make_unique<Host>()) {}
Bridge::~Bridge() = default;

std::string Bridge::head() const {
    return R"({"key":")" + KEY.text() + R"(","cmd":"desk:test|echo","args":)";
}

Cost Bridge::settle(std::string message) {
    // Stays "dropped" if the callback never runs.
    Cost cost{.answer = "dropped"};
    std::optional<std::string> answer;
    const std::size_t before = live.load();
    peak.store(before);
    const auto start = std::chrono::steady_clock::now();
    host_->dispatcher.dispatch(
        host_->app.handle(),
        desk::BridgeMessage{std::move(message), "main", "main", "desk://localhost/"},
        [&](std::expected<desk::BridgeAnswer, std::string> settled) {
            answer = settled ? "answered" : settled.error();
        });
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peak_bytes = peak.load() - before;
    if (answer)
        cost.answer = *answer;
    return cost;
}

// Needs size of at least the head plus 3. For example, a 60-byte head and size 100 give 61 bytes
// after the opening quote, then 37 "x", then the closing 2 bytes: 100 in all.
std::string one_string_arguments(const std::string& head, std::size_t size) {
    std::string message = head + '"';
    message.append(size - message.size() - 2, 'x');
    return message + "\"}";
}

// Adds `,"n":0` members while one byte is still left for the closing brace, then pads with spaces
// up to size minus 1.
std::string members_after_arguments(const std::string& head, std::size_t size) {
    std::string message = head + "0";
    message.reserve(size);
    for (std::size_t n = 0;; ++n) {
        const std::string member = ",\"" + std::to_string(n) + "\":0";
        if (message.size() + member.size() + 1 > size)
            break;
        message += member;
    }
    message.append(size - message.size() - 1, ' ');
    return message + "}";
}

// Leaves exactly 4 bytes for the closing `":0}`.
std::string long_name_after_arguments(const std::string& head, std::size_t size) {
    std::string message = head + "0,\"";
    message.append(size - message.size() - 4, 'x');
    return message + "\":0}";
}

} // namespace message_cost
