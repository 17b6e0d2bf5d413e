// Lines that wait for the file, oldest first, within a total bound: while the file cannot be
// written, the oldest are let go rather than memory growing without end. Adding a line, and
// letting one go, costs what that line costs, however many wait.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace desk::log {

class PendingLines {
  public:
    explicit PendingLines(std::size_t bound) : bound_(bound) {}

    // Adds `line` at the end, then lets the oldest go while all of them together are past the
    // bound; the newest always stays, however long. Returns how many were let go.
    std::size_t add(std::string_view line);

    bool empty() const noexcept { return lines_.empty(); }
    std::size_t count() const noexcept { return lines_.size(); }
    std::size_t bytes() const noexcept { return bytes_; }

    // The oldest lines, joined, as many as start within `most` bytes (one at least); `lines`
    // is set to how many they are.
    std::string_view oldest(std::size_t most, std::size_t& lines);
    // Takes every line of `other` into this one, which holds none.
    void take_all(PendingLines& other);
    // Puts the lines of `older` back ahead of these, then lets the oldest go while all of them
    // together are past the bound. Returns how many were let go.
    std::size_t put_back(PendingLines& older);

    // Drops the oldest `lines`.
    void drop(std::size_t lines);
    // The size of the oldest `lines` together.
    std::size_t size_of(std::size_t lines) const;
    // How many of the oldest lines the first `bytes` bytes hold whole.
    std::size_t whole_within(std::size_t bytes) const;

  private:
    std::size_t keep_within_bound();

    std::size_t bound_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::string joined_; // the last `oldest`, kept for its capacity
};

} // namespace desk::log
