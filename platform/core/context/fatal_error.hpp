// A failure that the context build cannot go on from: it unwinds the building thread,
// releasing what was built so far, and the process then ends with a start-up failure.
#pragma once

#include <stdexcept>
#include <string>

namespace desk {

class FatalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The report of a result that was taken without checking it for an error.
template <class E> [[noreturn]] void fail_unchecked(const E& error_debug_text) {
    throw FatalError("called `value()` on an error result: " + std::string(error_debug_text));
}

} // namespace desk
