// FileKey: the normalised absolute path under which embedded files are searched.
#pragma once

#include <string>
#include <string_view>

namespace desk {

class FileKey {
  public:
    // Forms the key of a path relative to the content root, by Windows path rules: "/" and "\"
    // both separate, empty and "." components vanish, ".." stays as a component of its own, and
    // the result is "/" followed by the components joined with "/". A path that begins with a
    // drive ("C:") or with two separators (a network or device path) keeps that prefix in front
    // of the root, so its key never names an embedded file.
    static FileKey from_path(std::string_view path);

    std::string_view str() const noexcept { return text_; }

    friend bool operator==(const FileKey&, const FileKey&) = default;

  private:
    explicit FileKey(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace desk
