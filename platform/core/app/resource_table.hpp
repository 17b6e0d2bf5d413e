// The host objects a page has made (images, menus, tray icons), each known to the page by a
// resource id until it closes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace desk {

class ResourceTable {
  public:
    template <class T> std::uint32_t add(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        const std::uint32_t rid = next_++;
        entries_.emplace(rid, Entry{std::type_index(typeid(T)), std::move(value)});
        return rid;
    }

    // The object, or nullptr when the id names none or an object of another type.
    template <class T> std::shared_ptr<T> get(std::uint32_t rid) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(rid);
        if (found == entries_.end() || found->second.type != std::type_index(typeid(T)))
            return nullptr;
        return std::static_pointer_cast<T>(found->second.value);
    }

    // The id under which this very object is kept, or 0.
    template <class T> std::uint32_t find(const std::shared_ptr<T>& value) const {
        std::lock_guard lock(mutex_);
        for (const auto& [rid, entry] : entries_)
            if (entry.value == value)
                return rid;
        return 0;
    }

    bool close(std::uint32_t rid) {
        std::lock_guard lock(mutex_);
        return entries_.erase(rid) > 0;
    }

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> value;
    };
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t next_ = 1;
};

} // namespace desk
