// Locating beside the host with a real host executable: the probe program plays the host.
#include "platform/core/process/child_processes.hpp"
#include "platform/core/runtime/async_runtime.hpp"
#include "tests/fixtures/support.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <variant>

namespace fs = std::filesystem;

namespace {

class LocateProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place and creates the directory; a fatal failure here means
        // the test body never runs.
        char pattern[] = "/tmp/vd-locate-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    // Removes the copied host, the engine and any link after each test.
    void TearDown() override { fs::remove_all(root); }

    // Runs the probe through `via` and gives its standard output.
    std::string probe(const fs::path& via, const std::string& name) {
        // The host copy is the probe program, so name is its one argument and it prints path, out
        // and exit lines, or an error line.
        auto child = processes->spawn(desk::ChildCommand(via).arg(name));
        if (!child)
            return "spawn failed: " + child.error();
        std::string out;
        // Only standard output lines are kept, joined in arrival order; other events are dropped.
        for (const auto& event : fixture::collect(runtime, std::move(child->events))) {
            if (auto* line = std::get_if<desk::StdoutLine>(&event))
                out += line->bytes;
        }
        return out;
    }

    fs::path root;
    // runtime is declared before processes, which is built from it, and members are destroyed in
    // reverse order, so processes goes first.
    desk::AsyncRuntime runtime{2};
    std::shared_ptr<desk::ChildProcesses> processes = desk::make_child_processes(runtime);
};

TEST_F(LocateProbeTest, AHostInADepsFolderFindsTheEngineInItsParent) {
    fs::create_directories(root / "app" / "deps");
    fs::copy_file(VD_LOCATE_PROBE, root / "app" / "deps" / "host");
    fs::copy_file(fixture::engine("obeit"), root / "app" / "moteur");
    EXPECT_EQ(probe(root / "app" / "deps" / "host", "moteur"),
              "path " + (root / "app" / "moteur").string() + "\nout pret\nexit 0\n");
}

TEST_F(LocateProbeTest, TheHostPathIsResolvedThroughLinks) {
    fs::create_directories(root / "app");
    fs::create_directories(root / "elsewhere");
    fs::copy_file(VD_LOCATE_PROBE, root / "app" / "host");
    fs::copy_file(fixture::engine("obeit"), root / "app" / "moteur");
    fs::create_symlink(root / "app" / "host", root / "elsewhere" / "link");
    // The probe starts through a link in another folder, yet the engine is found beside the link's
    // target in app.
    EXPECT_EQ(probe(root / "elsewhere" / "link", "moteur"),
              "path " + (root / "app" / "moteur").string() + "\nout pret\nexit 0\n");
}

TEST_F(LocateProbeTest, AMissingEngineShowsAsASpawnError) {
    fs::create_directories(root / "app");
    fs::copy_file(VD_LOCATE_PROBE, root / "app" / "host");
    // locate gives the path without checking that a file is there; the failure shows only when the
    // probe spawns it, and no out or exit line follows.
    EXPECT_EQ(probe(root / "app" / "host", "moteur"),
              "path " + (root / "app" / "moteur").string() +
                  "\nerror No such file or directory (os error 2)\n");
}

} // namespace
