// Feeds arbitrary bytes as a stored body to the table's get: whatever the bytes, it must
// answer with the decoded file or with nothing, never crash, hang or read past the body.
// The body is copied into a buffer of exactly its size so that AddressSanitizer sees any
// over-read.
#include "platform/core/files/embedded_file_table.hpp"
#include "tests/files/editable_table.hpp"
#include "tests/files/fixture_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const desk::EmbeddedFileTable original = files_fixture::table();
    files_testing::EditableTable edited(original);
    edited.replace_body("/assets/app.js", std::vector<std::uint8_t>(data, data + size));
    const auto decoded = edited.table().get(desk::FileKey::from_path("assets/app.js"));

    // When the stream decodes, the one-shot decoder must agree on its content.
    if (decoded) {
        std::vector<std::uint8_t> expected(decoded->size() + 1);
        std::size_t expected_size = expected.size();
        const auto result = BrotliDecoderDecompress(size, data, &expected_size, expected.data());
        if (result == BROTLI_DECODER_RESULT_SUCCESS &&
            (expected_size != decoded->size() ||
             !std::equal(decoded->begin(), decoded->end(), expected.begin())))
            std::abort();
    }
    return 0;
}
