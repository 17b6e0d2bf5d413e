// The guard as a locked file: one holder at a time, whether the others are this process or
// another one, released when its holder lets go or ends, and never passed to a child.
#include "platform/linux/single_instance/file_mutex.hpp"
#include "tests/single_instance/support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace desk::single_instance;
using single_instance_test::TempDir;
using single_instance_test::WaitingChild;

TEST(FileMutex, OneHolderAtATimeUntilItLetsGo) {
    TempDir dir;
    const auto path = dir.path() / "app-sim";
    auto first = claim_file_mutex(path);
    EXPECT_EQ(first.state, ClaimState::Created);
    auto second = claim_file_mutex(path);
    EXPECT_EQ(second.state, ClaimState::AlreadyExists);
    EXPECT_TRUE(second.handle); // kept open, as a handle to an existing mutex would be

    first.handle.reset();
    EXPECT_EQ(claim_file_mutex(path).state, ClaimState::Created);
}

TEST(FileMutex, FailsWhereNoFileCanBeMade) {
    TempDir dir;
    EXPECT_EQ(claim_file_mutex(dir.path() / "missing" / "app-sim").state, ClaimState::Failed);
    // A link planted under the name is not followed.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
    EXPECT_EQ(claim_file_mutex(dir.path() / "link").state, ClaimState::Failed);
}

TEST(FileMutex, AnotherProcessHoldsItUntilItEnds) {
    TempDir dir;
    const auto path = dir.path() / "app-sim";
    WaitingChild holder([&] {
        static auto held = claim_file_mutex(path);
        return held.state == ClaimState::Created ? 'y' : 'n';
    });
    ASSERT_EQ(holder.report(), 'y');
    EXPECT_EQ(claim_file_mutex(path).state, ClaimState::AlreadyExists);

    // Killed without a chance to let go: the kernel drops the lock with the process.
    holder.kill();
    EXPECT_EQ(claim_file_mutex(path).state, ClaimState::Created);
}

TEST(FileMutex, AChildProgramDoesNotKeepItsHoldersLock) {
    TempDir dir;
    const auto path = dir.path() / "app-sim";
    auto held = claim_file_mutex(path);
    ASSERT_EQ(held.state, ClaimState::Created);

    // A program started while the guard is held, as the engine is, outlives its release.
    pid_t child = 0;
    char sleep_program[] = "sleep";
    char seconds[] = "30";
    char* arguments[] = {sleep_program, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
    held.handle.reset();
    EXPECT_EQ(claim_file_mutex(path).state, ClaimState::Created);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
