// Bytes a page's call carries, handed to the host before the call by the bridge's channel as the
// body of a request to the content scheme, rather than inside the call's message, which the main
// thread would read whole. Only the channel knows the call key that such a request must carry,
// and the name it is sent under; the call's message names it, and the call takes the bytes
// once. Bytes no call has taken within KEPT are let go at the next hand-over or call with bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::gtk {

class BridgeUploads {
  public:
    static constexpr std::string_view PATH = "/.desk-upload/";
    static constexpr std::chrono::milliseconds KEPT{30'000};

    // Requests must carry `call_key`; their address is <scheme>://localhost PATH <name>.
    BridgeUploads(std::string scheme, std::string call_key, std::chrono::milliseconds kept = KEPT);

    // Whether `url` is an address of this store, whatever its name.
    bool serves(std::string_view url) const;

    // Any thread: keeps `bytes` under the name `url` ends with. The HTTP status to answer with:
    // 200 when kept; 403 when `key` is not the call key, or the name is not one the channel draws
    // (32 lowercase hexadecimal digits) or already in use.
    int put(std::string_view url, std::string_view key, std::vector<std::uint8_t> bytes);
    // The key check alone, so that a body is not read for a request that carries the wrong key.
    bool admits(std::string_view key) const;

    // Any thread: the bytes kept under `name`, once; nothing when none are.
    std::optional<std::vector<std::uint8_t>> take(std::string_view name);

  private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::vector<std::uint8_t> bytes;
        Clock::time_point since;
    };
    // Lets go of what has waited longer than kept_. With the lock held.
    void let_go_old(Clock::time_point now);

    std::string base_;
    std::string call_key_;
    std::chrono::milliseconds kept_;
    std::mutex mutex_;
    std::map<std::string, Kept, std::less<>> kept_bytes_;
};

} // namespace desk::gtk
