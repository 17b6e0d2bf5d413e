// The first reading of a page's message: only as far as its call key, building no values, so
// that a message without the right key costs no more than the text of its key members.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace desk {

enum class Reading { whole, broken, too_deep };

struct KeyReading {
    std::string received_key; // the first top-level "key" member's text; "" when none was found
    Reading reading = Reading::whole;
    bool deep_in_args = false; // too deep, and inside the top-level "args" member
    // The page's bridge writes its head ("key", "cmd", "bytes") first and the arguments' text
    // last: anything of that text past one JSON value (broken JSON, a second value, a member
    // after "args") sets this, as does reading that stopped inside "args".
    bool args_not_one_value = false;
    bool member_twice = false; // a top-level member comes twice
    // Where the head names its bytes: the "at" of a top-level "bytes" member before "args".
    std::string bytes_at;
};

// The message's first top-level "key" member, and what the head says of itself, read up to the
// first thing that cannot be read: broken JSON, or nesting deeper than `max_depth` levels, the
// message object itself included; or up to a member after "args", where the head has ended.
KeyReading read_call_key(std::string_view payload, std::size_t max_depth);

} // namespace desk
