#include "platform/core/app/services/process_service.hpp"

#include "platform/core/app/services/json_args.hpp"

namespace desk {

std::optional<CommandResult> ChildProcessService::handle(const HostHandle&,
                                                         const CommandCall& call) {
    if (call.operation != "open")
        return std::nullopt;
    auto path = args::text(call.args, "path");
    if (!path)
        return std::unexpected(path.error());
    // The desktop's own opener picks the program, as a double click in the file manager does.
    ChildCommand command("xdg-open");
    if (auto with = args::optional_text(call.args, "with"))
        command = ChildCommand(*with);
    command.arg(*path);
    auto ran = facility_->run(command);
    if (!ran)
        return std::unexpected(ran.error());
    return boost::json::value(nullptr);
}

} // namespace desk
