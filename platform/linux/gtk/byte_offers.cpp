#include "platform/linux/gtk/byte_offers.hpp"

#include "platform/core/permissions/call_key.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>

namespace desk::gtk {

namespace {

// 128 random bits, as hex: a name nobody guesses.
std::expected<std::string, std::string> random_name() {
    try {
        std::string name;
        for (unsigned char bit : random_secret()) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bit);
            name += hex;
        }
        return name;
    } catch (const std::exception& fault) {
        return std::unexpected("the host could not name its bytes: " + std::string(fault.what()));
    }
}

} // namespace

ByteOffers::ByteOffers(std::string base, const MainThread& main, std::chrono::milliseconds kept)
    : base_(std::move(base)), main_(main), kept_(kept) {}

std::expected<std::string, std::string> ByteOffers::offer(AnswerBlock block) {
    auto name = random_name();
    if (!name)
        return std::unexpected(std::move(name.error()));
    std::string url = base_ + std::string(PATH) + *name;
    const std::size_t size = block ? block->size() : 0;
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace(url, Waiting{std::move(block), 0, Clock::now()});
    }
    main_.post([weak = weak_from_this(), url, kept = kept_] { expire_after(weak, url, kept); });
    return url + '#' + std::to_string(size);
}

void ByteOffers::expire_after(std::weak_ptr<ByteOffers> offers, std::string url,
                              Clock::duration delay) {
    struct Expiry {
        std::weak_ptr<ByteOffers> offers;
        std::string url;
    };
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<decltype(millis)>(millis, 0)),
        [](gpointer data) {
            auto* expiry = static_cast<Expiry*>(data);
            auto offers = expiry->offers.lock();
            if (!offers)
                return G_SOURCE_REMOVE;
            std::lock_guard lock(offers->mutex_);
            auto found = offers->waiting_.find(expiry->url);
            if (found == offers->waiting_.end())
                return G_SOURCE_REMOVE;
            // Read since this look was set, or being read: look again once it has been left
            // alone long enough.
            const Waiting& waiting = found->second;
            const bool unread = waiting.next == 0;
            Clock::duration left = offers->kept_ / 8; // being read: soon after it ends
            if (waiting.reading == 0 && !(unread && offers->reading_ > 0))
                left = (unread ? std::max(waiting.read, offers->any_read_) : waiting.read) +
                       offers->kept_ - Clock::now();
            if (left > Clock::duration::zero())
                expire_after(std::move(expiry->offers), std::move(expiry->url), left);
            else
                offers->waiting_.erase(found);
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Expiry>(Expiry{std::move(offers), std::move(url)}).release(),
        [](gpointer data) { std::unique_ptr<Expiry>(static_cast<Expiry*>(data)); });
}

void ByteOffers::read_ended(std::string_view url) {
    std::lock_guard lock(mutex_);
    any_read_ = Clock::now();
    --reading_;
    if (auto found = waiting_.find(url); found != waiting_.end()) {
        found->second.read = any_read_;
        --found->second.reading;
    }
}

std::optional<ByteOffers::Piece> ByteOffers::take(std::string_view url) {
    // The fragment, the block's size, may reach the scheme with the address.
    url = url.substr(0, url.find('#'));
    std::size_t from = 0;
    if (const auto query = url.find('?'); query != std::string_view::npos) {
        constexpr std::string_view key = "from=";
        const auto value = url.substr(query + 1);
        if (!value.starts_with(key))
            return std::nullopt;
        const auto digits = value.substr(key.size());
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), from);
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        url = url.substr(0, query);
    }
    AnswerBlock block;
    std::size_t end = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = waiting_.find(url);
        if (found == waiting_.end() || from != found->second.next)
            return std::nullopt;
        block = found->second.block;
        const std::size_t size = block ? block->size() : 0;
        end = std::min(size, from + std::min(CHUNK, size - from));
        any_read_ = Clock::now();
        ++reading_;
        if (end == size) {
            waiting_.erase(found);
        } else {
            found->second.next = end;
            found->second.read = any_read_;
            ++found->second.reading;
        }
    }
    struct Reading {
        std::weak_ptr<ByteOffers> offers;
        std::string url;
        ~Reading() {
            if (auto alive = offers.lock())
                alive->read_ended(url);
        }
    };
    Piece piece{{}, std::make_shared<const Reading>(weak_from_this(), std::string(url))};
    // Nobody changes the block: its piece is copied without holding up the other reads.
    if (block)
        piece.bytes.assign(block->begin() + static_cast<std::ptrdiff_t>(from),
                           block->begin() + static_cast<std::ptrdiff_t>(end));
    return piece;
}

} // namespace desk::gtk
