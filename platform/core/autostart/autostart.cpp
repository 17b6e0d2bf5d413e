#include "platform/core/autostart/autostart.hpp"

#include <array>

namespace desk {

using registry::Hive;
using registry::Result;

namespace {

// Windows' approval mark for an enabled start-up entry: 02, then eleven zero bytes.
constexpr std::array<std::uint8_t, 12> APPROVED_MARK{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::unexpected<std::string> failure(registry::Error e) {
    return std::unexpected(registry::error_text(e));
}

} // namespace

std::string StartupEntry::launch_command() const {
    std::string command = program_path;
    for (const auto& argument : arguments)
        command += ' ' + argument;
    return command;
}

Autostart::Autostart(registry::Registry& registry, StartupEntry entry)
    : registry_(registry), entry_(std::move(entry)) {}

Result<void> Autostart::enable_in(Hive hive) const {
    {
        auto run = registry_.open_key(hive, RUN_KEY, registry::KEY_READ_WRITE,
                                      registry::Disposition::CreateIfMissing);
        if (!run)
            return std::unexpected(run.error());
        const auto data = registry::to_registry_text(entry_.launch_command());
        if (auto set = (*run)->set_value(entry_.name, registry::ValueType::Sz, data); !set)
            return set;
    }
    // The approval list is Windows' own: written where it exists, never created.
    auto approved = registry_.open_key(hive, APPROVED_KEY, registry::KEY_WRITE,
                                       registry::Disposition::OpenExisting);
    if (!approved)
        return approved.error() == registry::NOT_FOUND ? Result<void>{}
                                                        : std::unexpected(approved.error());
    return (*approved)->set_value(entry_.name, registry::ValueType::Binary, APPROVED_MARK);
}

std::expected<void, std::string> Autostart::enable() const {
    auto machine = enable_in(Hive::LocalMachine);
    if (machine)
        return {};
    if (machine.error() != registry::ACCESS_DENIED)
        return failure(machine.error());
    if (auto user = enable_in(Hive::CurrentUser); !user)
        return failure(user.error());
    return {};
}

Result<void> Autostart::disable_in(Hive hive) const {
    auto run =
        registry_.open_key(hive, RUN_KEY, registry::KEY_WRITE, registry::Disposition::OpenExisting);
    if (!run)
        return run.error() == registry::NOT_FOUND ? Result<void>{} : std::unexpected(run.error());
    auto removed = (*run)->delete_value(entry_.name);
    if (!removed && removed.error() != registry::NOT_FOUND)
        return removed;
    return {};
}

std::expected<void, std::string> Autostart::disable() const {
    if (auto machine = disable_in(Hive::LocalMachine);
        !machine && machine.error() != registry::ACCESS_DENIED)
        return failure(machine.error());
    if (auto user = disable_in(Hive::CurrentUser); !user)
        return failure(user.error());
    return {};
}

Result<bool> Autostart::registered(Hive hive) const {
    auto run =
        registry_.open_key(hive, RUN_KEY, registry::KEY_READ, registry::Disposition::OpenExisting);
    if (!run)
        return run.error() == registry::NOT_FOUND ? Result<bool>(false)
                                                  : std::unexpected(run.error());
    auto value = (*run)->query_value(entry_.name);
    if (!value)
        return value.error() == registry::NOT_FOUND ? Result<bool>(false)
                                                    : std::unexpected(value.error());
    // Another program path still counts: only the entry's presence matters.
    if (auto text = registry::read_registry_text(*value); !text)
        return std::unexpected(text.error());
    return true;
}

Result<bool> Autostart::approved(Hive hive) const {
    auto key = registry_.open_key(hive, APPROVED_KEY, registry::KEY_READ,
                                  registry::Disposition::OpenExisting);
    if (!key)
        return key.error() == registry::NOT_FOUND ? Result<bool>(true)
                                                  : std::unexpected(key.error());
    auto value = (*key)->query_value(entry_.name);
    if (!value)
        return value.error() == registry::NOT_FOUND ? Result<bool>(true)
                                                    : std::unexpected(value.error());
    return registry::approval_allows(value->data);
}

std::expected<bool, std::string> Autostart::is_enabled() const {
    auto machine = registered(Hive::LocalMachine);
    if (!machine)
        return failure(machine.error());
    if (!*machine) {
        auto user = registered(Hive::CurrentUser);
        if (!user)
            return failure(user.error());
        if (!*user)
            return false;
    }
    auto machine_ok = approved(Hive::LocalMachine);
    if (!machine_ok)
        return failure(machine_ok.error());
    if (!*machine_ok)
        return false;
    auto user_ok = approved(Hive::CurrentUser);
    if (!user_ok)
        return failure(user_ok.error());
    return *user_ok;
}

} // namespace desk
