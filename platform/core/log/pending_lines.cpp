/*
 * Keeps the waiting lines in a deque with a running byte total, so adding or dropping a line
 * touches only that line. add and put_back both end by trimming from the front. oldest joins lines
 * into one reused buffer for a single write, and drop, size_of and whole_within let the caller
 * account afterwards for how much of that write went through.
 */
#include "platform/core/log/pending_lines.hpp"

#include <iterator>
#include <utility>

namespace desk::log {

std::size_t PendingLines::add(std::string_view line) {
    lines_.emplace_back(line);
    bytes_ += line.size();
    return keep_within_bound();
}

std::size_t PendingLines::keep_within_bound() {
    std::size_t let_go = 0;
    // Stops at one line, so the newest stays even alone past the bound: with bound 100 and lines
    // of 60 then 50, the total of 110 drops the 60 and keeps the 50.
    while (lines_.size() > 1 && bytes_ > bound_) {
        drop(1);
        ++let_go;
    }
    return let_go;
}

void PendingLines::take_all(PendingLines& other) {
    // Swapping relies on this holding none, so `other` ends empty with zero bytes.
    lines_.swap(other.lines_);
    std::swap(bytes_, other.bytes_);
}

std::size_t PendingLines::put_back(PendingLines& older) {
    // The older lines go in front, so the trim that follows lets them go before any of these.
    lines_.insert(lines_.begin(), std::make_move_iterator(older.lines_.begin()),
                  std::make_move_iterator(older.lines_.end()));
    bytes_ += older.bytes_;
    older.lines_.clear();
    older.bytes_ = 0;
    return keep_within_bound();
}

std::string_view PendingLines::oldest(std::size_t most, std::size_t& lines) {
    lines = 0;
    if (lines_.empty())
        return {};
    // A single line, or a front line already `most` bytes or longer, is returned in place without
    // copying.
    if (lines_.size() == 1 || lines_.front().size() >= most) {
        lines = 1;
        return lines_.front();
    }
    joined_.clear();
    for (const auto& line : lines_) {
        // The first line always joins; after that only whole lines that fit: with most 100 and
        // lines of 40, 50 and 30, two lines of 90 bytes are returned.
        if (lines > 0 && joined_.size() + line.size() > most)
            break;
        joined_.append(line);
        ++lines;
    }
    return joined_;
}

void PendingLines::drop(std::size_t lines) {
    for (; lines > 0 && !lines_.empty(); --lines) {
        bytes_ -= lines_.front().size();
        lines_.pop_front();
    }
}

std::size_t PendingLines::size_of(std::size_t lines) const {
    std::size_t size = 0;
    // Asking for more lines than are held gives the size of them all.
    for (std::size_t i = 0; i < lines && i < lines_.size(); ++i)
        size += lines_[i].size();
    return size;
}

std::size_t PendingLines::whole_within(std::size_t bytes) const {
    std::size_t lines = 0;
    std::size_t size = 0;
    for (const auto& line : lines_) {
        // A line cut by the limit is not counted: with 70 bytes and lines of 40 and 50, one line.
        if (size + line.size() > bytes)
            break;
        size += line.size();
        ++lines;
    }
    return lines;
}

} // namespace desk::log
