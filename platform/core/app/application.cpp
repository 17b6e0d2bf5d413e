#include "platform/core/app/application.hpp"

#include <cstdlib>

namespace desk {

int Application::run_to_exit(LoopCallback callback) {
    return core_->run(std::move(callback));
}

void Application::run(LoopCallback callback) {
    int code = run_to_exit(std::move(callback));
    std::exit(code);
}

AppBuilder::AppBuilder()
    : setup_([](const HostHandle&) { return std::expected<void, std::string>{}; }) {}

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
    window_handlers_.push_back(std::move(handler));
    return *this;
}

AppBuilder& AppBuilder::processes(std::shared_ptr<ChildProcesses> facility) {
    processes_ = std::move(facility);
    return *this;
}

AppBuilder& AppBuilder::runtime(std::shared_ptr<AsyncRuntime> runtime) {
    runtime_ = std::move(runtime);
    return *this;
}

std::expected<Application, BuildStop> AppBuilder::build(AppInputs inputs,
                                                        std::unique_ptr<Backend> backend) && {
    std::string identifier = inputs.configuration.identifier;
    detail::AppCore::Parts parts{
        .configuration = std::move(inputs.configuration),
        .identity = std::move(inputs.identity),
        .icon = std::move(inputs.icon),
        .backend = std::move(backend),
        .paths = Paths(std::move(identifier)),
        .services = std::move(services_),
        .setup = std::move(setup_),
        .window_handlers = std::move(window_handlers_),
        .processes = std::move(processes_),
        .runtime = std::move(runtime_),
        .web_view_for = {},
    };
    auto core = std::make_shared<detail::AppCore>(std::move(parts));
    auto flow = core->set_up_services();
    if (!flow)
        return std::unexpected(BuildStop{BuildStop::Kind::Failed, flow.error()});
    if (*flow == SetupFlow::EndProcess)
        return std::unexpected(BuildStop{BuildStop::Kind::HandedOver, {}});
    return Application(std::move(core));
}

} // namespace desk
