// A headless application for tests of the engine supervisor: the engine is whatever fixture the
// test installs in a directory of its own, every record the product logs is captured, and the
// launches can be held just before an engine is started.
#pragma once

#include "platform/core/app/testing/headless_host.hpp"
#include "platform/core/log/log.hpp"
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "tests/fixtures/engine_directory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace supervision {

struct Logged {
    desk::log::Level level;
    std::string target;
    std::string message;
    std::chrono::steady_clock::time_point at;
};

class CapturingLogger final : public desk::log::Logger {
  public:
    void log(const desk::log::Record& record) override;

    std::vector<Logged> records() const;
    // The messages alone, in order.
    std::vector<std::string> messages() const;
    bool wait_until(const std::function<bool(const std::vector<Logged>&)>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    bool any_starting_with(const std::string& prefix) const;
    // Waits for a record with exactly this message.
    bool wait_for(const std::string& message,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Logged> records_;
};

// Each test runs with a fresh process: the stop flag and the restart count are process-wide and
// only move one way, as in the host itself. ctest runs every case in a process of its own.
class SupervisionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the fixture engine `name` as the engine beside the host.
    void install_engine(const std::string& name);
    void remove_engine();
    // The engine's id held by Moteur, if any.
    std::optional<std::uint32_t> held_engine();

    std::filesystem::path directory;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<desk::AsyncRuntime> runtime = std::make_shared<desk::AsyncRuntime>(2);
    std::shared_ptr<fixture::EngineDirectory> processes;
    std::unique_ptr<desk::testing::HeadlessHost> app;
    desk::HostHandle host() const { return app->handle(); }
};

} // namespace supervision
