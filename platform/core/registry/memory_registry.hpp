// A registry held in memory, with failures that tests can inject per hive, key and operation.
#pragma once

#include "platform/core/registry/registry.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

namespace desk::registry {

enum class Operation { Open, Set, Query, Delete };

class MemoryRegistry : public Registry {
  public:
    Result<std::unique_ptr<Key>> open_key(Hive hive, std::string_view path, Access access,
                                          Disposition disposition) override;

    // Every `operation` on `path` in `hive` fails with `error` from now on.
    void fail(Hive hive, std::string_view path, Operation operation, Error error);
    // An administrator's view: a hive refusing every write (as HKLM refuses an ordinary user).
    void refuse_writes(Hive hive);

    // Direct access for arranging and inspecting a test's registry.
    void create_key(Hive hive, std::string_view path);
    bool has_key(Hive hive, std::string_view path) const;
    void put(Hive hive, std::string_view path, std::string_view name, Value value);
    std::optional<Value> get(Hive hive, std::string_view path, std::string_view name) const;

  private:
    friend class MemoryKey;
    using KeyId = std::pair<Hive, std::string>;
    std::optional<Error> injected(Hive hive, std::string_view path, Operation operation) const;

    mutable std::mutex mutex_;
    std::map<KeyId, std::map<std::string, Value, std::less<>>> keys_;
    std::map<std::tuple<Hive, std::string, Operation>, Error> failures_;
    std::set<Hive> read_only_;
};

} // namespace desk::registry
