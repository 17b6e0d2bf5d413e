#include "platform/linux/gtk/byte_offers.hpp"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cstdio>

namespace desk::gtk {

namespace {

// 128 random bits, as hex: a name nobody guesses.
std::string random_name() {
    std::array<unsigned char, 16> bits{};
    for (std::size_t got = 0; got < bits.size();) {
        const ssize_t n = getrandom(bits.data() + got, bits.size() - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    std::string name;
    for (unsigned char bit : bits) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bit);
        name += hex;
    }
    return name;
}

} // namespace

ByteOffers::ByteOffers(std::string base, const MainThread& main)
    : base_(std::move(base)), main_(main) {}

std::string ByteOffers::offer(ByteBlock block) {
    std::string url = base_ + std::string(PATH) + random_name();
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace(url, std::move(block));
    }
    // Let go after a while if nobody reads it: the page may have gone.
    main_.post([weak = weak_from_this(), url] {
        struct Expiry {
            std::weak_ptr<ByteOffers> offers;
            std::string url;
        };
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(KEPT.count()),
            [](gpointer data) {
                auto* expiry = static_cast<Expiry*>(data);
                if (auto offers = expiry->offers.lock())
                    offers->take(expiry->url);
                return G_SOURCE_REMOVE;
            },
            std::make_unique<Expiry>(Expiry{weak, url}).release(),
            [](gpointer data) { std::unique_ptr<Expiry>(static_cast<Expiry*>(data)); });
    });
    return url;
}

std::optional<ByteBlock> ByteOffers::take(std::string_view url) {
    std::lock_guard lock(mutex_);
    auto found = waiting_.find(url);
    if (found == waiting_.end())
        return std::nullopt;
    ByteBlock block = std::move(found->second);
    waiting_.erase(found);
    return block;
}

} // namespace desk::gtk
