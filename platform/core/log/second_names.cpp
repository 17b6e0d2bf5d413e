#include "platform/core/log/second_names.hpp"

namespace desk::log {

SecondNames::SecondNames(const std::filesystem::path& path)
    : names_{std::filesystem::path(path).concat(".old"), std::filesystem::path(path).concat(".old-2"),
             std::filesystem::path(path).concat(".old-3"),
             std::filesystem::path(path).concat(".old-4")} {}

std::expected<const std::filesystem::path*, std::string>
SecondNames::borne_by(const AppendFile& file) const {
    for (const auto& second : names_) {
        auto named = file.is_named(second);
        if (!named)
            return std::unexpected(std::move(named.error()));
        if (*named)
            return &second;
    }
    return nullptr;
}

bool SecondNames::withdraw_stale(AppendFile& file, bool locked) const {
    // The announcing process holds the file's lock from before it gives the file its second
    // name until the file has lost its first: an announcement on a file that still bears both
    // names while the lock is free was left by a process that died half way. The lock, held
    // while the second name goes, keeps any new announcement from being taken for it.
    if (!locked && !file.try_lock())
        return false;
    bool stale = false;
    if (auto named = file.is_named(); named && *named) {
        for (const auto& second : names_) {
            if (!file.is_named(second).value_or(false))
                continue;
            stale = remove_file(second).has_value();
            if (!stale)
                break;
        }
    }
    if (!locked)
        file.unlock();
    return stale;
}

const std::filesystem::path* SecondNames::free_one(AppendFile& file, bool locked) const {
    // Only the holder of the lock announces, and that is this process now: a second name of this
    // very file was left by a process that died half way, and would keep the old file.
    static_cast<void>(withdraw_stale(file, locked));
    for (const auto& second : names_) {
        std::error_code error;
        if (std::filesystem::symlink_status(second, error).type() ==
            std::filesystem::file_type::not_found)
            return &second;
    }
    return nullptr;
}

} // namespace desk::log
