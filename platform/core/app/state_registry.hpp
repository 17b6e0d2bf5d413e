// The application's type-keyed registry of shared values: one value per type, the first one
// registered stays; lookups from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace desk {

class StateRegistry {
  public:
    StateRegistry() = default;
    StateRegistry(const StateRegistry&) = delete;
    StateRegistry& operator=(const StateRegistry&) = delete;

    // Registers `value` unless a value of type T is already there; returns whether it was taken.
    // A refused value is destroyed at once, outside the registry's lock.
    template <class T> bool manage(T value) {
        auto boxed = std::make_shared<T>(std::move(value));
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(boxed)).second;
    }

    // The registered T, or nullptr. Values are never removed, so the pointer stays valid for as
    // long as the registry lives, which is the application's life.
    template <class T> T* try_get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

} // namespace desk
