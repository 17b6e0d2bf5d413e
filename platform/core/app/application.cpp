#include "platform/core/app/application.hpp"

#include "platform/core/app/bridge.hpp"
#include "platform/core/app/page_calls.hpp"
#include "platform/core/app/services/framework_services.hpp"
#include "platform/core/files/serve.hpp"

#include <cstdlib>

namespace desk {

namespace {

std::string content_url_of(const WindowDefinition& definition) {
    if (const auto* own = std::get_if<AppPath>(&definition.url)) {
        std::string path = own->path.generic_string();
        while (!path.empty() && path.front() == '/')
            path.erase(0, 1);
        return std::string(CONTENT_BASE) + "/" + path;
    }
    return std::get<Url>(definition.url).href();
}

} // namespace

AppInputs inputs_from(ApplicationContext context) {
    return AppInputs{
        .configuration = std::move(context.configuration),
        .identity = std::move(context.package_info),
        .icon = std::move(context.default_window_icon),
        .files = std::shared_ptr<const FileProvider>(std::move(context.assets)),
        .authority = std::make_shared<const PermissionAuthority>(std::move(context.authority)),
    };
}

int Application::run_to_exit(LoopCallback callback) {
    return core_->run(std::move(callback));
}

void Application::run(LoopCallback callback) {
    int code = run_to_exit(std::move(callback));
    std::exit(code);
}

AppBuilder::AppBuilder()
    : services_(framework_services()),
      setup_([](const HostHandle&) { return std::expected<void, std::string>{}; }) {}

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

std::expected<Application, BuildStop> AppBuilder::build(ApplicationContext context,
                                                        std::unique_ptr<Backend> backend) && {
    return std::move(*this).build(inputs_from(std::move(context)), std::move(backend));
}

std::expected<Application, BuildStop> AppBuilder::build(AppInputs inputs,
                                                        std::unique_ptr<Backend> backend) && {
    std::string identifier = inputs.configuration.identifier;
    auto dispatcher = std::make_shared<BridgeDispatcher>(
        inputs.authority, CallKey::generate(),
        OriginRule{.content_base = std::string(CONTENT_BASE), .loopback_names = {}},
        page_call_executor());
    auto files = inputs.files;

    auto web_view_for = [dispatcher, files](detail::AppCore& core,
                                            const WindowDefinition& definition) {
        std::weak_ptr<detail::AppCore> weak = core.weak_from_this();
        auto data = core.paths().app_local_data_dir();
        return WebViewSetup{
            .scheme = std::string(CONTENT_SCHEME),
            .content_url = content_url_of(definition),
            .serve =
                [files](std::string_view url) {
                    if (!files)
                        return WebResponse{404, "text/plain", {}};
                    auto served = files::serve(*files, url);
                    return WebResponse{served.status, std::string(served.content_type),
                                       std::move(served.body)};
                },
            .call_key = dispatcher->call_key().text(),
            .data_directory = data ? (*data / "webview").string() : std::string(),
            .icon = core.icon(),
            .on_bridge_call =
                [dispatcher, weak](BridgeMessage message, BridgeReply reply) {
                    if (auto core = weak.lock())
                        dispatcher->dispatch(core->handle(), std::move(message), std::move(reply));
                },
        };
    };

    Backend& display = *backend;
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
        .web_view_for = std::move(web_view_for),
    };
    auto core = std::make_shared<detail::AppCore>(std::move(parts));
    if (files)
        const_cast<FileProvider&>(*files).setup(core->handle());
    auto flow = core->set_up_services();
    if (!flow)
        return std::unexpected(BuildStop{BuildStop::Kind::Failed, flow.error()});
    if (*flow == SetupFlow::EndProcess)
        return std::unexpected(BuildStop{BuildStop::Kind::HandedOver, {}});
    if (auto opened = display.open_display(); !opened)
        return std::unexpected(BuildStop{BuildStop::Kind::Failed, opened.error()});
    return Application(std::move(core));
}

} // namespace desk
