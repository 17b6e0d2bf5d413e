/*
 * Keeps each key as a map of named values under one (hive, path) entry, all behind one mutex. A
 * MemoryKey holds no values of its own: it keeps a reference to its registry, the key's place and
 * the access it was opened with. Each operation looks the key up under the registry's lock, so
 * writes through a key are seen at once by get and by other keys on the same path. The registry
 * must outlive every key it hands out.
 */
#include "platform/core/registry/memory_registry.hpp"

namespace desk::registry {

class MemoryKey : public Key {
  public:
    MemoryKey(MemoryRegistry& owner, Hive hive, std::string path, Access access)
        : owner_(owner), hive_(hive), path_(std::move(path)), access_(access) {}

    Result<void> set_value(std::string_view name, ValueType type,
                           std::span<const std::uint8_t> data) override {
        // Each public method takes the owner's mutex once. The helpers it calls must not lock
        // again, since std::mutex is not recursive.
        std::lock_guard lock(owner_.mutex_);
        auto values = values_for(Operation::Set);
        if (!values)
            return std::unexpected(values.error());
        (**values)[std::string(name)] = Value{type, {data.begin(), data.end()}};
        return {};
    }

    Result<Value> query_value(std::string_view name) override {
        std::lock_guard lock(owner_.mutex_);
        auto value = find_value(Operation::Query, name);
        if (!value)
            return std::unexpected(value.error());
        // Returns a copy of the stored value, so the caller holds nothing that points into the
        // map.
        return (*value)->second;
    }

    Result<void> delete_value(std::string_view name) override {
        std::lock_guard lock(owner_.mutex_);
        auto value = find_value(Operation::Delete, name);
        if (!value)
            return std::unexpected(value.error());
        // The key entry exists, because find_value just found the value in it under the same lock.
        owner_.keys_.at({hive_, path_}).erase(*value);
        return {};
    }

  private:
    using Values = std::map<std::string, Value, std::less<>>;

    // The key's values for `operation`, once injected failures and access rights allow it.
    // Called with the owner's lock held.
    Result<Values*> values_for(Operation operation) {
        // An injected failure wins over missing rights, which win over a missing key.
        if (auto e = owner_.injected(hive_, path_, operation))
            return std::unexpected(*e);
        // Rights compare as bits. KEY_READ (0x20019) shares only 0x20000 with KEY_WRITE (0x20006),
        // so a key opened for reading gets ACCESS_DENIED on Set and Delete, while KEY_READ_WRITE
        // passes.
        if (operation != Operation::Query && (access_ & KEY_WRITE) != KEY_WRITE)
            return std::unexpected(ACCESS_DENIED);
        auto key = owner_.keys_.find({hive_, path_});
        if (key == owner_.keys_.end())
            return std::unexpected(NOT_FOUND);
        return &key->second;
    }

    Result<Values::iterator> find_value(Operation operation, std::string_view name) {
        auto values = values_for(operation);
        if (!values)
            return std::unexpected(values.error());
        auto value = (*values)->find(name);
        if (value == (*values)->end())
            return std::unexpected(NOT_FOUND);
        return value;
    }

    MemoryRegistry& owner_;
    Hive hive_;
    std::string path_;
    Access access_;
};

std::optional<Error> MemoryRegistry::injected(Hive hive, std::string_view path,
                                              Operation operation) const {
    // An exact (hive, path, operation) failure comes first. Otherwise a hive given to
    // refuse_writes denies Set and Delete here, and lets Open and Query through.
    auto it = failures_.find({hive, std::string(path), operation});
    if (it != failures_.end())
        return it->second;
    if (operation != Operation::Query && operation != Operation::Open && read_only_.contains(hive))
        return ACCESS_DENIED;
    return std::nullopt;
}

Result<std::unique_ptr<Key>> MemoryRegistry::open_key(Hive hive, std::string_view path,
                                                      Access access, Disposition disposition) {
    std::lock_guard lock(mutex_);
    if (auto e = injected(hive, path, Operation::Open))
        return std::unexpected(*e);
    // Because injected lets Open through, a write-capable open of a read-only hive is refused here
    // instead.
    const bool wants_write = (access & KEY_WRITE) == KEY_WRITE;
    if (wants_write && read_only_.contains(hive))
        return std::unexpected(ACCESS_DENIED);
    const KeyId id{hive, std::string(path)};
    if (!keys_.contains(id)) {
        if (disposition == Disposition::OpenExisting)
            return std::unexpected(NOT_FOUND);
        // CreateIfMissing adds an empty value map for the key.
        keys_[id];
    }
    return std::make_unique<MemoryKey>(*this, hive, std::string(path), access);
}

void MemoryRegistry::fail(Hive hive, std::string_view path, Operation operation, Error error) {
    std::lock_guard lock(mutex_);
    // A later call for the same triple replaces the error; nothing removes it.
    failures_[{hive, std::string(path), operation}] = error;
}

void MemoryRegistry::refuse_writes(Hive hive) {
    std::lock_guard lock(mutex_);
    read_only_.insert(hive);
}

void MemoryRegistry::create_key(Hive hive, std::string_view path) {
    std::lock_guard lock(mutex_);
    keys_[{hive, std::string(path)}];
}

bool MemoryRegistry::has_key(Hive hive, std::string_view path) const {
    std::lock_guard lock(mutex_);
    return keys_.contains({hive, std::string(path)});
}

void MemoryRegistry::put(Hive hive, std::string_view path, std::string_view name, Value value) {
    std::lock_guard lock(mutex_);
    // Creates the key as needed and replaces any value of that name.
    keys_[{hive, std::string(path)}][std::string(name)] = std::move(value);
}

std::optional<Value> MemoryRegistry::get(Hive hive, std::string_view path,
                                         std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto key = keys_.find({hive, std::string(path)});
    if (key == keys_.end())
        return std::nullopt;
    auto value = key->second.find(name);
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

} // namespace desk::registry
