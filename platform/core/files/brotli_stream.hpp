// Decoding of one complete brotli stream (RFC 7932) through fixed-size windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace desk::files {

// Input is fed to the decoder in chunks of at most this many bytes, and output is drained
// through a window of the same size, so the decoder's working set stays small whatever the file.
inline constexpr std::size_t DECODE_WINDOW = 4096;

// The decoded content of `stream`, in a buffer whose capacity starts at the stream's own size
// and grows as the output needs. Nothing when the data is corrupt or ends before the stream
// does. Bytes after the end of the stream are ignored.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

} // namespace desk::files
