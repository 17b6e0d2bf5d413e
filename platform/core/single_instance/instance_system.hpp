// What the single-instance service needs from the operating system: a named guard that only
// one process holds at a time, a hidden receiver that later launches can find by class and
// title, and the means to reach a receiver found that way. A platform layer implements it.
#pragma once

#include "platform/core/single_instance/frame.hpp"
#include "platform/core/single_instance/launch_payload.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desk::single_instance {

// Something this process holds until it lets go of it: the guard, the receiver. Destroying
// it releases it.
class Held {
  public:
    virtual ~Held() = default;
};

enum class ClaimState {
    Created,       // this process now holds the guard: it is the first instance
    AlreadyExists, // another process holds it
    Failed,        // the guard could not be made at all
};

struct Claim {
    ClaimState state = ClaimState::Failed;
    // The open guard; kept as long as the process keeps it, even when another one holds it.
    std::unique_ptr<Held> handle;
    // Why the guard could not be made, when it could not.
    std::string error;
};

// A running instance's receiver, found by class and title.
class Receiver {
  public:
    virtual ~Receiver() = default;
    // Sends one frame and waits for the answer, at most `limit` from the start of the send.
    virtual std::expected<ResultWord, std::string> send(std::string_view frame,
                                                        std::chrono::milliseconds limit) = 0;
};

// Hands a received second launch on and returns once it has been handled, or false when
// launches are no longer taken. Called on the receiver's own threads, several at once when
// several launches arrive together.
using LaunchSink = std::function<bool(SecondLaunch)>;

class InstanceSystem {
  public:
    virtual ~InstanceSystem() = default;

    virtual Claim claim(const std::string& mutex_name) = 0;
    // The receiver a running instance created under this class and title, or nullptr.
    virtual std::unique_ptr<Receiver> find(const std::string& window_class,
                                           const std::string& window_title) = 0;
    // Starts receiving later launches under this class and title until the result is
    // destroyed; every launch received goes to `sink`.
    virtual std::expected<std::unique_ptr<Held>, std::string>
    listen(const std::string& window_class, const std::string& window_title, LaunchSink sink) = 0;

    // What this process forwards: its current directory (empty when it cannot be read) and its
    // argument list as given on the command line, program name first.
    virtual std::string current_directory() = 0;
    virtual std::vector<std::string> arguments() = 0;
};

} // namespace desk::single_instance
