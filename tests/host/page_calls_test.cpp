// The page's calls run on threads of their own: while every one of them waits, the runtime's
// workers stay free for the engine's watch, and every line the engine writes reaches the log.
// The calls go the way a web view hands them over, through the bridge of the application as
// it is built, so that the application's choice of threads is what is tested.
#include "platform/core/app/application.hpp"
#include "platform/core/app/testing/fake_window.hpp"
#include "platform/core/permissions/glob.hpp"
#include "src/moteur.hpp"
#include "tests/fixtures/support.hpp"
#include "tests/moteur/supervision_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A loop without a screen on the thread that runs it; it keeps the web view's set-up of the one
// window, through which the test calls as the page would.
class LoopBackend final : public desk::Backend {
  public:
    void attach(desk::LoopListener& listener) override { listener_ = &listener; }

    std::expected<std::shared_ptr<desk::Window>, std::string>
    create_window(const desk::WindowDefinition& definition, desk::WebViewSetup web) override {
        web_.set_value(std::move(web));
        return std::make_shared<desk::testing::FakeWindow>(definition.label, false, listener_);
    }
    std::expected<void, std::string> create_tray(const desk::TrayIconDescription&) override {
        return {};
    }
    std::expected<void, std::string> update_tray(const desk::TrayIconDescription&) override {
        return {};
    }
    void remove_tray(const std::string&) override {}
    std::expected<void, std::string> set_window_menu(const std::string&,
                                                     std::shared_ptr<desk::MenuNode>) override {
        return {};
    }
    std::expected<void, std::string> popup_menu(const std::string&, std::shared_ptr<desk::MenuNode>,
                                                std::optional<desk::PhysicalPosition>) override {
        return {};
    }
    std::expected<desk::Image, std::string> decode_image(std::span<const std::uint8_t>) override {
        return std::unexpected(std::string("no decoder"));
    }

    void run_loop() override {
        main_ = std::this_thread::get_id();
        std::unique_lock lock(mutex_);
        while (!stopped_) {
            changed_.wait(lock, [this] { return stopped_ || !work_.empty(); });
            while (!work_.empty()) {
                auto next = std::move(work_.front());
                work_.pop_front();
                lock.unlock();
                next();
                lock.lock();
            }
        }
    }
    void stop_loop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        changed_.notify_all();
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }

    std::future<desk::WebViewSetup> web() { return web_.get_future(); }

  private:
    desk::LoopListener* listener_ = nullptr;
    std::promise<desk::WebViewSetup> web_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
    bool stopped_ = false;
    std::atomic<std::thread::id> main_;
};

// One operation, "wait": notes whether it runs on a worker of the runtime, then waits for the
// gate to open.
class WaitingService final : public desk::Service {
  public:
    WaitingService(std::shared_ptr<desk::AsyncRuntime> runtime, std::shared_future<void> gate,
                   std::atomic<int>& on_workers)
        : runtime_(std::move(runtime)), gate_(std::move(gate)), on_workers_(on_workers) {}
    std::string_view identifier() const override { return "probe"; }
    std::optional<desk::CommandResult> handle(const desk::HostHandle&,
                                              const desk::CommandCall& call) override {
        if (call.operation != "wait")
            return std::nullopt;
        if (runtime_->executor().running_in_this_thread())
            ++on_workers_;
        gate_.wait();
        return boost::json::value(nullptr);
    }

  private:
    std::shared_ptr<desk::AsyncRuntime> runtime_;
    std::shared_future<void> gate_;
    std::atomic<int>& on_workers_;
};

std::shared_ptr<const desk::PermissionAuthority> probe_authority() {
    desk::PermissionTable table;
    desk::CommandGrant grant;
    grant.window_labels.push_back(*desk::GlobPattern::compile("main"));
    desk::insert_key(table.allowed, "desk:probe|wait", {grant});
    return std::make_shared<const desk::PermissionAuthority>(
        desk::PermissionAuthority::build({}, std::move(table)));
}

class PageCallsTest : public supervision::SupervisionTest {};

TEST_F(PageCallsTest, CallsThatWaitLeaveTheEnginesLinesGoingToTheLog) {
    std::atomic<int> answered = 0;
    std::atomic<int> on_workers = 0;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();

    // The application as the host builds it, on the fixture's runtime and child processes.
    auto backend = std::make_unique<LoopBackend>();
    auto web = backend->web();
    LoopBackend& loop = *backend;
    desk::AppInputs inputs;
    inputs.configuration.identifier = "test.page-calls";
    desk::WindowDefinition window;
    window.label = "main";
    window.visible = false;
    inputs.configuration.app.windows.push_back(window);
    inputs.authority = probe_authority();
    desk::AppBuilder builder;
    builder.service(std::make_unique<WaitingService>(runtime, gate, on_workers))
        .processes(processes)
        .runtime(runtime);
    auto built = std::move(builder).build(std::move(inputs), std::move(backend));
    ASSERT_TRUE(built);
    desk::HostHandle application = built->handle();
    application.state().manage(vd::Moteur{});
    std::thread main([&] { built->run_to_exit({}); });
    ASSERT_EQ(web.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const desk::WebViewSetup setup = web.get();

    // More waiting calls than the page's threads and the runtime's workers together, handed
    // over on the loop's thread as a web view does.
    constexpr int waiting = 8;
    const std::string message = R"({"key":")" + setup.call_key + R"(","cmd":"desk:probe|wait"})";
    for (int i = 0; i < waiting; ++i)
        loop.post([&] {
            setup.on_bridge_call({message, "main", "main", "desk://localhost/"},
                                 [&](std::expected<desk::BridgeAnswer, std::string> answer) {
                                     EXPECT_TRUE(answer) << answer.error();
                                     ++answered;
                                 });
        });

    // 2,400 lines, more than a pipe holds: the engine itself waits unless its lines are taken.
    const std::string line = "une ligne du moteur, comme il en écrit tant";
    install_engine("ecrit");
    fixture::ScopedEnv env{{"VD_FIXTURE_OUT", line + "\\n"}, {"VD_FIXTURE_REPEAT", "2400"}};
    ASSERT_TRUE(vd::lancer_moteur(application));
    const bool ended = logger->wait_for("[moteur] arrêté de lui-même (code Some(0))");
    open.set_value();

    EXPECT_TRUE(ended);
    EXPECT_EQ(on_workers, 0) << "page calls ran on the runtime's workers";
    const auto messages = logger->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 2400);
    EXPECT_TRUE(fixture::eventually([&] { return answered == waiting; }));

    application.request_exit(0);
    main.join();
}

} // namespace
