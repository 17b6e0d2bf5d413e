// Feeds the uploads' store requests as the content scheme hands them over, one a line: the
// line's first byte says what comes (a piece with the call key or with another, a call taking a
// name, a look of the store's timer, the page going), the rest is the piece's address after the
// store's path, the size it announces and its body's length, kept apart by blanks. Holds the
// store to its word: each piece is answered once, with a status it names; what it keeps stays
// within its bound; bytes a call takes are the size announced and all of them came in pieces;
// and once its page has gone it holds nothing and no piece waits unanswered.
#include "platform/linux/gtk/bridge_uploads.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using desk::gtk::BridgeUploads;
constexpr std::string_view KEY = "k3y-of-twenty-chars!";
constexpr std::size_t MOST = std::size_t(8) << 20;
constexpr std::uint8_t SENT = 0xab; // every byte a piece's body holds

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos)
            break;
        parts.push_back(line.substr(0, blank));
        line.remove_prefix(blank + 1);
    }
    parts.push_back(line);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::function<void()>> looks;
    auto uploads = std::make_shared<BridgeUploads>(
        "desk", std::string(KEY),
        [&looks](std::chrono::milliseconds, std::function<void()> work) {
            looks.push_back(std::move(work));
        },
        [](std::function<void()> work) { work(); }, MOST);
    const std::set<int> statuses{200, 400, 403, 410, 411, 413, 503, 504};
    auto asked = std::make_shared<std::size_t>(0), answered = std::make_shared<std::size_t>(0);
    // Bodies last until the store has read them: a piece may wait for room.
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> bodies;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const auto end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty())
            continue;
        const auto what = static_cast<std::uint8_t>(line[0]) % 5;
        const auto parts = fields(line.substr(1));
        if (what <= 1) {
            std::size_t length = 0;
            const std::string_view body = parts.size() > 2 ? parts[2] : std::string_view();
            std::from_chars(body.data(), body.data() + body.size(), length);
            bodies.push_back(std::make_unique<std::vector<std::uint8_t>>(length % (3 << 20), SENT));
            const auto& bytes = *bodies.back();
            ++*asked;
            uploads->receive(
                "desk://localhost/.desk-upload/" + std::string(parts[0]),
                what == 0 ? KEY : std::string_view("another key"),
                parts.size() > 1 ? parts[1] : std::string_view(),
                [&bytes](std::span<std::uint8_t> into) {
                    if (into.size() != bytes.size())
                        return false;
                    std::copy(bytes.begin(), bytes.end(), into.begin());
                    return true;
                },
                [&statuses, answered, once = std::make_shared<bool>(false)](int status) {
                    require(!*once, "a piece answered twice");
                    *once = true;
                    ++*answered;
                    require(statuses.contains(status), "a status the store does not name");
                });
        } else if (what == 2) {
            if (auto taken = uploads->take(parts[0])) {
                require(taken->size() <= desk::MAX_BRIDGE_BYTES, "more bytes than a call may carry");
                for (const std::uint8_t byte : *taken)
                    require(byte == SENT, "bytes taken that no piece brought");
            }
        } else if (what == 3) {
            for (auto& work : std::exchange(looks, {}))
                work();
        } else {
            uploads->page_gone();
        }
        require(uploads->held() <= std::max(MOST, desk::MAX_BRIDGE_BYTES), "past the bound");
    }
    uploads->page_gone();
    require(uploads->held() == 0, "bytes held once the page has gone");
    require(uploads->waiting() == 0, "a wait left once the page has gone");
    require(*answered == *asked, "a piece never answered");
    return 0;
}
