// Feeds broken stored bodies to the table's get: whatever the bytes, it must answer with the
// decoded file or with nothing, never crash, hang or read past the body. The body is copied
// into a buffer of exactly its size, so that AddressSanitizer sees any over-read.
//
// The decoder library itself carries no coverage, so random bytes rarely get past a stream's
// first block. Input: one byte; when it is even, the rest is the body as it is; when it is odd,
// the rest edits one of the fixture's own bodies (chosen by that byte): a 16-bit length to cut
// it to, then (16-bit offset, xor mask) triples, so that most runs decode a nearly valid stream
// broken somewhere inside.
#include "platform/core/files/embedded_file_table.hpp"
#include "tests/files/editable_table.hpp"
#include "tests/files/fixture_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::uint8_t> edited_body(const desk::EmbeddedFileTable& table, std::uint8_t choice,
                                      const std::uint8_t* data, std::size_t size) {
    const auto entries = table.files().entries;
    const auto stored = entries[choice % entries.size()].body();
    std::vector<std::uint8_t> body(stored.begin(), stored.end());
    if (size >= 2) {
        const std::size_t cut = static_cast<std::size_t>(data[0] | data[1] << 8);
        if (cut < body.size())
            body.resize(cut);
        data += 2;
        size -= 2;
    }
    for (; size >= 3 && !body.empty(); data += 3, size -= 3)
        body[static_cast<std::size_t>(data[0] | data[1] << 8) % body.size()] ^= data[2];
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const desk::EmbeddedFileTable original = files_fixture::table();
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    std::vector<std::uint8_t> body = choice % 2 == 0
                                         ? std::vector<std::uint8_t>(data + 1, data + size)
                                         : edited_body(original, choice / 2, data + 1, size - 1);

    files_testing::EditableTable edited(original);
    edited.replace_body("/assets/app.js", body);
    const auto decoded = edited.table().get(desk::FileKey::from_path("assets/app.js"));

    // When the stream decodes, the one-shot decoder must agree on its content.
    if (decoded) {
        std::vector<std::uint8_t> expected(decoded->size() + 1);
        std::size_t expected_size = expected.size();
        const auto result =
            BrotliDecoderDecompress(body.size(), body.data(), &expected_size, expected.data());
        if (result == BROTLI_DECODER_RESULT_SUCCESS &&
            (expected_size != decoded->size() ||
             !std::equal(decoded->begin(), decoded->end(), expected.begin())))
            std::abort();
    }
    return 0;
}
