// Reading a child's output bytes as text: lossy UTF-8 decoding and White_Space trimming.
#pragma once

#include <string>
#include <string_view>

namespace desk {

// The bytes as UTF-8 text, each maximal ill-formed subpart replaced by one U+FFFD. Valid input
// is returned as it is, without a copy; otherwise the text is built in `scratch`, which the
// result then points into.
std::string_view decode_utf8_lossy(std::string_view bytes, std::string& scratch);

// The text without the characters of the Unicode White_Space property at either end. Nothing
// inside the text is touched; U+200B and U+FEFF are not White_Space and stay. `text` must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view text);

} // namespace desk
