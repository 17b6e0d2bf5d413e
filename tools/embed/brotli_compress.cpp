/*
 * Compresses a whole buffer into one brotli stream by feeding all the input at once with the
 * FINISH operation and draining the encoder's output until it reports the stream finished. The
 * encoder is held by a unique_ptr with its own deleter, so it is destroyed on every return path,
 * failures included.
 */
#include "tools/embed/brotli_compress.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <memory>

namespace desk::embed {
namespace {

struct EncoderDeleter {
    void operator()(BrotliEncoderState* state) const noexcept {
        BrotliEncoderDestroyInstance(state);
    }
};

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> compress(std::span<const std::uint8_t> data) {
    // The streaming encoder, not the one-shot call: the latter writes a shorter window into
    // the stream of an empty file.
    std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
    if (!encoder)
        return std::unexpected("cannot create a brotli encoder");
    BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, QUALITY);
    BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, WINDOW_BITS);
    // The size hint is a 32-bit parameter, so it is clamped: a 3 GiB input gives a hint of 1 GiB.
    BrotliEncoderSetParameter(
        encoder.get(), BROTLI_PARAM_SIZE_HINT,
        static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 1u << 30)));

    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 64);
    std::size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    while (!BrotliEncoderIsFinished(encoder.get())) {
        // With no output buffer given, the encoder keeps what it produces internally, and
        // BrotliEncoderTakeOutput below drains it after each step.
        std::size_t available_out = 0;
        if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in,
                                         &next_in, &available_out, nullptr, nullptr))
            return std::unexpected("brotli compression failed");
        std::size_t size = 0;
        const std::uint8_t* produced = BrotliEncoderTakeOutput(encoder.get(), &size);
        out.insert(out.end(), produced, produced + size);
    }
    return out;
}

} // namespace desk::embed
