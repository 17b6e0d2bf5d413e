#include "platform/core/files/brotli_stream.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace desk::files {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// Moves whatever output the decoder holds into `out`, one window at a time, and tells whether
// there was any. The decoder hands out views of its own ring buffer, so the bytes are copied
// once, straight into the result.
bool drain(BrotliDecoderState* decoder, std::vector<std::uint8_t>& out) {
    bool any = false;
    while (BrotliDecoderHasMoreOutput(decoder)) {
        std::size_t size = DECODE_WINDOW;
        const std::uint8_t* window = BrotliDecoderTakeOutput(decoder, &size);
        if (size == 0)
            break;
        out.insert(out.end(), window, window + size);
        any = true;
    }
    return any;
}

} // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;
    // By default the decoder starts with a small ring buffer and, as the output grows, allocates
    // larger ones and copies into them. Decoding file after file, those blocks of ever-changing
    // sizes kept the allocator growing and trimming the heap, so that the pages of each new ring
    // buffer were fresh ones for the kernel to fault in: about a third of get()'s time. Taken at
    // once at the size of the stream's window, the ring buffer is a block of the same size on
    // every call, which the allocator hands back from the memory the last call released; only
    // the pages that the output reaches are touched.
    BrotliDecoderSetParameter(decoder.get(), BROTLI_DECODER_PARAM_DISABLE_RING_BUFFER_REALLOCATION,
                              1);

    std::vector<std::uint8_t> out;
    out.reserve(stream.size());

    std::size_t fed = 0;
    for (;;) {
        const std::size_t chunk = std::min(DECODE_WINDOW, stream.size() - fed);
        const std::uint8_t* next_in = stream.data() + fed;
        std::size_t available_in = chunk;
        BrotliDecoderResult result;
        for (;;) {
            // No output space of our own: the decoder keeps its output for drain() to take.
            std::size_t available_out = 0;
            result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                   &available_out, nullptr, nullptr);
            const bool drained = drain(decoder.get(), out);
            if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
                break;
            if (!drained)
                return std::nullopt; // asks for room yet holds nothing: never make progress
        }
        fed += chunk - available_in;

        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (fed == stream.size())
                return std::nullopt; // the body ends before its stream does
            break;
        default:
            return std::nullopt; // corrupt data
        }
    }
}

} // namespace desk::files
