// The first reading of a page's message: only as far as its call key, building no values, so
// that a message without the right key costs no more than the text of its key members.
#pragma once

#include "platform/core/permissions/call_key.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace desk {

enum class Reading { whole, broken, too_deep };

struct KeyReading {
    std::string received_key; // "" when no key was found
    Reading reading = Reading::whole;
    bool deep_in_args = false; // too deep, and inside the top-level "args" member
};

// The message's top-level "key" member (of two different ones, the one that is not `expected`),
// read up to the first thing that cannot be read: broken JSON, or nesting deeper than
// `max_depth` levels, the message object itself included.
KeyReading read_call_key(std::string_view payload, const CallKey& expected, std::size_t max_depth);

} // namespace desk
