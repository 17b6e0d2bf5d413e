/*
 * Gives the supervision tests a host to run in. CapturingLogger keeps every log record under a
 * mutex, with a steady-clock time, and wakes its waiters through a condition variable, so a test
 * can block until some message shows up. SetUp makes a new temporary directory, installs that
 * logger at Info level, wraps the runtime's child processes in an EngineDirectory over that
 * directory, and starts a headless host that manages a Moteur. TearDown then releases the held
 * launches, kills every child that was started, unhooks the logger and deletes the directory.
 * held_engine reads the child id that the Moteur state holds.
 */
#include "tests/moteur/supervision_host.hpp"

#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"

#include <signal.h>
#include <stdlib.h>

namespace supervision {

// Target and message are copied into owned strings so the stored entry outlives the record. The
// notify happens under the lock, so every wait_until re-checks its condition against the new
// entry.
void CapturingLogger::log(const desk::log::Record& record) {
    std::lock_guard lock(mutex_);
    records_.push_back({record.level, std::string(record.target), std::string(record.message),
                        std::chrono::steady_clock::now()});
    changed_.notify_all();
}

// Returns a copy taken under the lock, so callers can iterate it while other threads keep logging.
std::vector<Logged> CapturingLogger::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// Works on a snapshot from records(), so the mutex is held only while copying.
std::vector<std::string> CapturingLogger::messages() const {
    std::vector<std::string> messages;
    for (const auto& record : records())
        messages.push_back(record.message);
    return messages;
}

// Returns false when nothing has been logged, and true at the first message with that prefix.
bool CapturingLogger::any_starting_with(const std::string& prefix) const {
    for (const auto& message : messages())
        if (message.starts_with(prefix))
            return true;
    return false;
}

// The condition is checked at once and again after each notify, always with mutex_ held. It must
// not call records() or any other member that locks, because std::mutex is not recursive. Returns
// false if limit passes without the condition holding.
bool CapturingLogger::wait_until(const std::function<bool(const std::vector<Logged>&)>& condition,
                                 std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return condition(records_); });
}

// Matches the whole message exactly; a prefix or a longer message does not count.
bool CapturingLogger::wait_for(const std::string& message, std::chrono::milliseconds limit) const {
    return wait_until(
        [&](const auto& records) {
            for (const auto& record : records)
                if (record.message == message)
                    return true;
            return false;
        },
        limit);
}

// The stop flag and the restart count are process-wide, and cases assert exact values such as
// RELANCES being 1, so a process in which either has already moved cannot give meaningful results.
void SupervisionTest::SetUp() {
    if (vd::ARRET_DEMANDE.load() || vd::RELANCES.load() != 0)
        GTEST_SKIP() << "needs a fresh process: run it alone (ctest does)";
    // mkdtemp fills in the trailing XXXXXX in place, so after success pattern holds the created
    // path. ASSERT_NE ends SetUp on failure, leaving directory empty.
    char pattern[] = "/tmp/vd-superviseur-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory = pattern;

    // Installed before the host is built, so records logged while it is constructed are captured
    // too.
    desk::log::set_logger(logger);
    desk::log::set_max_level(desk::log::LevelFilter::Info);

    // Kept as a member as well as handed to the host, so TearDown can still reach the started
    // children.
    processes =
        std::make_shared<fixture::EngineDirectory>(desk::make_child_processes(*runtime), directory);
    desk::testing::HeadlessOptions options;
    options.processes = processes;
    options.runtime = runtime;
    app = std::make_unique<desk::testing::HeadlessHost>(std::move(options));
    // surveiller_moteur and held_engine find the Moteur through this managed state.
    host().state().manage(vd::Moteur{});
}

// Launches are released before the kill loop, and each started pid gets SIGKILL, so no engine
// fixture outlives the case.
void SupervisionTest::TearDown() {
    if (processes) {
        processes->release();
        for (pid_t pid : processes->started())
            ::kill(pid, SIGKILL);
    }
    desk::log::set_logger(nullptr);
    if (!directory.empty())
        std::filesystem::remove_all(directory);
}

void SupervisionTest::install_engine(const std::string& name) {
    // A link, not a copy: a file just written may still be open in a child being started
    // meanwhile, and could not be run then.
    remove_engine();
    // create_symlink fails if the path exists, so remove_engine must run first.
    std::filesystem::create_symlink(fixture::engine(name), directory / vd::NOM_MOTEUR);
}

void SupervisionTest::remove_engine() {
    // The error_code overload turns a missing engine into a silent no-op instead of an exception.
    std::error_code ignored;
    std::filesystem::remove(directory / vd::NOM_MOTEUR, ignored);
}

// The pointer from try_get is dereferenced without a check, which relies on SetUp having managed a
// Moteur.
std::optional<std::uint32_t> SupervisionTest::held_engine() {
    auto acces = host().state().try_get<vd::Moteur>()->acceder();
    if (!acces.enfant())
        return std::nullopt;
    return acces.enfant()->id();
}

} // namespace supervision
