#include "platform/linux/process/spawn_process.hpp"

#include "platform/core/process/os_error.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace desk::posix {

namespace {

// A posix_spawn object, made and unmade by its pair of functions.
template <class T, int (*Init)(T*), int (*Destroy)(T*)> class Scoped {
  public:
    Scoped() { Init(&object_); }
    ~Scoped() { Destroy(&object_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    T* get() { return &object_; }

  private:
    T object_;
};

using FileActions = Scoped<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                           posix_spawn_file_actions_destroy>;
using Attributes = Scoped<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

} // namespace

std::expected<pid_t, std::string> spawn_process(const ChildCommand& command,
                                                const StandardStreams& streams) {
    FileActions actions;
    const std::optional<int>* wanted[] = {&streams.input, &streams.output, &streams.error};
    for (int target = 0; target < 3; ++target) {
        if (*wanted[target])
            ::posix_spawn_file_actions_adddup2(actions.get(), **wanted[target], target);
    }
    // Descriptors that other libraries of the host opened without close-on-exec stay here too.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    // The host may block or ignore signals for its own reasons, and both would pass to the
    // child (with SIGPIPE ignored, an engine would not end when its output is gone); the child
    // starts from the defaults instead.
    Attributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = command.program.string();
    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : command.args)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int failure =
        ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (failure != 0)
        return std::unexpected(process::os_error_text(failure));
    return pid;
}

} // namespace desk::posix
