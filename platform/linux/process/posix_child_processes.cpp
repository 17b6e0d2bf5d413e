/*
 * Implements the child-process facility on Linux. spawn makes three close-on-exec pipes and an end
 * signal, starts the program with the pipes' child ends as its standard streams, and adopts the
 * process into a ProcessRecord. It then gives the output ends to two reader threads and the record
 * to a detached waiter thread, whose events reach the caller through a channel. The caller keeps a
 * handle that writes to the child's input and kills it. run instead starts a program that
 * find_program locates, gives it the host's own streams, and waits for it to end.
 */
#include "platform/linux/process/posix_child_processes.hpp"

#include "platform/core/process/locate.hpp"
#include "platform/core/process/os_error.hpp"
#include "platform/linux/process/host_executable.hpp"
#include "platform/linux/process/output_threads.hpp"
#include "platform/linux/process/process_record.hpp"
#include "platform/linux/process/spawn_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace desk::posix {

namespace {

// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the host. The signal is
// held back on this thread for the write and taken away afterwards, so the write just fails with
// EPIPE and the rest of the process keeps whatever disposition it chose.
class SigpipeHeldBack {
  public:
    // Blocking comes before the pending check, so a SIGPIPE already pending under an earlier mask
    // is remembered and left for the host.
    SigpipeHeldBack() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeldBack() {
        // Only a SIGPIPE this write raised is taken, with a zero timeout, and before the old mask
        // returns; otherwise restoring the mask would deliver it.
        if (raised_ && !already_pending_) {
            const timespec no_wait{};
            while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;
    void raised() { raised_ = true; }

  private:
    sigset_t pipe_;
    sigset_t previous_;
    bool already_pending_ = false;
    bool raised_ = false;
};

class PosixChild final : public ChildHandle::Control {
  public:
    PosixChild(std::shared_ptr<ProcessRecord> record, UniqueFd input)
        : record_(std::move(record)), input_(std::move(input)) {}

    std::uint32_t id() const override { return static_cast<std::uint32_t>(record_->pid()); }

    // A write may take only part of the bytes, so it loops on the rest. EINTR retries, and EPIPE
    // (the child closed its input) is marked so the held signal is consumed.
    std::expected<void, std::string> write(std::string_view bytes) override {
        SigpipeHeldBack held_back;
        while (!bytes.empty()) {
            const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                const int error = errno;
                if (error == EPIPE)
                    held_back.raised();
                return std::unexpected(process::os_error_text(error));
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    // Returns only once the process has ended. wait_for_end uses WNOWAIT, so the record keeps the
    // zombie and its id stays reserved.
    std::expected<void, std::string> kill() override {
        if (auto killed = record_->kill(); !killed)
            return killed;
        if (auto ended = record_->wait_for_end(); !ended)
            return std::unexpected(ended.error());
        return {};
    }

  private:
    std::shared_ptr<ProcessRecord> record_;
    UniqueFd input_;
};

// The error_code overload makes a missing or unreadable path read as false instead of throwing.
bool is_executable_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::expected<std::filesystem::path, std::string>
PosixChildProcesses::locate(std::string_view bare_name) const {
    const auto& host = host_executable();
    if (!host)
        return std::unexpected(host.error());
    return locate_beside(*host, bare_name);
}

std::expected<SpawnedChild, std::string> PosixChildProcesses::spawn(const ChildCommand& command) {
    auto output = make_pipe();
    if (!output)
        return std::unexpected(output.error());
    auto error = make_pipe();
    if (!error)
        return std::unexpected(error.error());
    auto input = make_pipe();
    if (!input)
        return std::unexpected(input.error());
    auto ended = make_end_signal();
    if (!ended)
        return std::unexpected(ended.error());

    auto pid = spawn_process(
        command,
        {.input = input->read.get(), .output = output->write.get(), .error = error->write.get()});
    if (!pid)
        return std::unexpected(pid.error());
    // Only the child may hold these ends, or the readers would never see the end of the stream.
    input->read.reset();
    output->write.reset();
    error->write.reset();

    // Without a record nobody would reap the child, so it is killed and reaped here before the
    // error is returned.
    auto record = ProcessRecord::adopt(*pid);
    if (!record) {
        ::kill(*pid, SIGKILL);
        while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(record.error());
    }

    auto [sender, receiver] = runtime::make_channel<ChildEvent>(events_executor_, events_context_);
    // The readers get copies and the waiter the original: this function must keep none, or the
    // end of the stream would wait on it.
    ChildEventSender output_sender = sender;
    ChildEventSender error_sender = sender;
    auto waiter =
        std::make_shared<Waiter>(Waiter{*record, std::move(sender), std::move(*ended), {}, {}});
    // The descriptor's number is taken before the threads start. The waiter keeps the descriptor
    // open for them.
    const int end_signal = waiter->ended.get();
    try {
        waiter->output_reader = std::thread(read_lines, std::move(output->read), end_signal,
                                            Stream::Output, std::move(output_sender), drain_);
        waiter->error_reader = std::thread(read_lines, std::move(error->read), end_signal,
                                           Stream::Error, std::move(error_sender), drain_);
        // The lambda's copy of the shared_ptr keeps the Waiter alive after detaching, until run
        // returns.
        std::thread([waiter] { waiter->run(); }).detach();
    } catch (const std::system_error& failure) {
        // Without its threads the child could not be watched: end it, let the readers that did
        // start take what it wrote, and drop what they sent.
        { auto discarded = std::move(receiver); }
        (*record)->kill();
        (void)(*record)->wait_for_end();
        waiter->finish_reading();
        return std::unexpected(process::os_error_text(failure.code().value()));
    }
    // The input's write end moves into the handle and closes with it, which gives the child the
    // end of its input.
    return SpawnedChild{ChildEvents(std::move(receiver)), ChildHandle(std::make_unique<PosixChild>(
                                                              *record, std::move(input->write)))};
}

// No streams are given, so the child shares the host's. Resolving the program here is needed
// because spawn_process does not search. waitid without WNOWAIT reaps the child.
std::expected<ChildExit, std::string> PosixChildProcesses::run(const ChildCommand& command) {
    auto program = find_program(command.program);
    if (!program)
        return std::unexpected(program.error());
    ChildCommand found = command;
    found.program = *program;
    auto pid = spawn_process(found, {});
    if (!pid)
        return std::unexpected(pid.error());
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED) != 0) {
        if (errno != EINTR)
            return std::unexpected(process::last_os_error_text());
    }
    return child_exit(info);
}

// For example, with the host at /opt/app/bin/host and PATH "/usr/bin::/bin", the name "engine"
// tries /opt/app/bin/engine, then /usr/bin/engine, skips the empty entry, and then tries
// /bin/engine. A name such as "./engine" is returned unchecked.
std::expected<std::filesystem::path, std::string> find_program(const std::filesystem::path& name) {
    if (name.has_parent_path())
        return name;
    if (const auto& host = host_executable(); host) {
        if (auto beside = host->parent_path() / name; is_executable_file(beside))
            return beside;
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto directory = rest.substr(0, colon);
            // With no colon left, the rest becomes empty and the loop ends after this directory.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (directory.empty())
                continue;
            if (auto candidate = std::filesystem::path(directory) / name;
                is_executable_file(candidate))
                return candidate;
        }
    }
    return std::unexpected(process::os_error_text(ENOENT));
}

} // namespace desk::posix

namespace desk {

// Each facility made here owns its own drain and the thread that drain starts.
std::shared_ptr<ChildProcesses> make_child_processes(AsyncRuntime& runtime) {
    return std::make_shared<posix::PosixChildProcesses>(runtime);
}

} // namespace desk
