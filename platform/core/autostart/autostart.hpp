// Start at log-on: one entry under the system's "Run" key whose data launches this program
// with its arguments, written machine-wide when allowed and for the current user otherwise.
#pragma once

#include "platform/core/registry/registry.hpp"
#include "platform/core/registry/run_keys.hpp"

#include <expected>
#include <string>
#include <vector>

namespace desk {

struct StartupEntry {
    std::string name;                  // the value's name under the "Run" key
    std::string program_path;          // as the system reports the running executable
    std::vector<std::string> arguments;

    // The path, a blank, then the arguments joined by blanks; nothing is quoted.
    std::string launch_command() const;
};

using registry::APPROVED_KEY;
using registry::RUN_KEY;

// The three operations. Failures come back as the registry's error text. No lock: the registry's
// own atomicity per call is all the ordering there is.
class Autostart {
  public:
    Autostart(registry::Registry& registry, StartupEntry entry);

    std::expected<bool, std::string> is_enabled() const;
    std::expected<void, std::string> enable() const;
    std::expected<void, std::string> disable() const;

    const StartupEntry& entry() const { return entry_; }

  private:
    registry::Result<void> enable_in(registry::Hive hive) const;
    registry::Result<void> disable_in(registry::Hive hive) const;
    registry::Result<bool> registered(registry::Hive hive) const;
    registry::Result<bool> approved(registry::Hive hive) const;

    registry::Registry& registry_;
    StartupEntry entry_;
};

} // namespace desk
