// The parent's hold on one running child: its id, its standard input, and a forced end.
// Dropping the handle closes the child's standard input and never ends the child.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace desk {

class ChildHandle {
  public:
    // What a platform backend supplies for one child.
    class Control {
      public:
        virtual ~Control() = default;
        virtual std::uint32_t id() const = 0;
        virtual std::expected<void, std::string> write(std::string_view bytes) = 0;
        virtual std::expected<void, std::string> kill() = 0;
    };

    explicit ChildHandle(std::unique_ptr<Control> control) : control_(std::move(control)) {}
    ChildHandle(ChildHandle&&) noexcept = default;
    ChildHandle& operator=(ChildHandle&&) noexcept = default;
    ChildHandle(const ChildHandle&) = delete;
    ChildHandle& operator=(const ChildHandle&) = delete;
    ~ChildHandle() = default;

    // The child's process id, still valid after its end while the handle is held.
    std::uint32_t id() const { return control_->id(); }

    // Writes every byte to the child's standard input, waiting while the pipe is full.
    std::expected<void, std::string> write(std::string_view bytes) {
        return control_->write(bytes);
    }

    // Ends the child by force (a child that has already ended counts as ended) and, when that
    // worked, waits for its end without a time limit. The handle is released in every case.
    std::expected<void, std::string> kill() && {
        auto control = std::move(control_);
        return control->kill();
    }

    // Gives the handle up: closes the child's standard input, leaves the child running.
    void release() && { control_.reset(); }

  private:
    std::unique_ptr<Control> control_;
};

} // namespace desk
