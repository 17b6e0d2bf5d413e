// The generator as the build runs it: its failures and when it rewrites its output.
#include "tests/files/table_testing.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// `exit_code` is -1 when the process did not exit normally; `errors` holds its standard error.
struct Outcome {
    int exit_code;
    std::string errors;
};

class Generator : public testing::Test {
  protected:
    // Each test gets its own folder named after it, emptied first so files from an earlier run
    // cannot affect it.
    void SetUp() override {
        root_ = fs::path(testing::TempDir()) /
                ("desk_embed_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "in");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& relative, std::string_view text) {
        fs::create_directories((root_ / "in" / relative).parent_path());
        std::ofstream(root_ / "in" / relative, std::ios::binary) << text;
    }

    // The generator runs through the shell, always with "--function ns::table --require
    // /index.html". `extra` is appended as is, standard output is dropped and standard error goes
    // to "errors.txt".
    Outcome generate(const std::string& input, const std::string& extra = "") {
        const fs::path errors = root_ / "errors.txt";
        const std::string command = std::string("'") + DESK_EMBED_PATH + "' --input '" + input +
                                    "' --output '" + output().string() +
                                    "' --function ns::table --require /index.html " + extra +
                                    " >/dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        const auto bytes = files_testing::read_bytes(errors);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {bytes.begin(), bytes.end()}};
    }

    fs::path input() const { return root_ / "in"; }
    fs::path output() const { return root_ / "out" / "table.cpp"; }

    fs::path root_;
};

// The message joins the input path and the `--hint` text. No output file may be left behind.
TEST_F(Generator, AMissingFolderFailsWithTheHint) {
    const Outcome result = generate((root_ / "absent").string(), "--hint 'build it first'");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("absent is not a folder; build it first"), std::string::npos)
        << result.errors;
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(Generator, AMissingRequiredFileFailsWithTheHint) {
    write("assets/app.js", "x");
    const Outcome result = generate(input().string(), "--hint 'build it first'");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("holds no /index.html; build it first"), std::string::npos)
        << result.errors;
    EXPECT_FALSE(fs::exists(output()));
}

// An unknown option and an option missing its value both give code 2.
TEST_F(Generator, BadOptionsAreRefused) {
    EXPECT_EQ(generate(input().string(), "--bogus value").exit_code, 2);
    EXPECT_EQ(generate(input().string(), "--include").exit_code, 2);
}

TEST_F(Generator, RewritesItsOutputOnlyWhenTheTableChanges) {
    write("index.html", "<p>one</p>");
    ASSERT_EQ(generate(input().string()).exit_code, 0);
    const std::string first = [&] {
        const auto bytes = files_testing::read_bytes(output());
        return std::string(bytes.begin(), bytes.end());
    }();
    // "--function ns::table" is expected to name both the namespace and the function in the
    // output.
    EXPECT_NE(first.find("namespace ns {"), std::string::npos);
    EXPECT_NE(first.find("desk::EmbeddedFileTable table()"), std::string::npos);

    // An unchanged folder leaves the file alone, so nothing downstream is rebuilt.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(output(), old_time);
    ASSERT_EQ(generate(input().string()).exit_code, 0);
    EXPECT_EQ(fs::last_write_time(output()), old_time);

    // Changed content must give a new write time.
    write("index.html", "<p>two</p>");
    ASSERT_EQ(generate(input().string()).exit_code, 0);
    EXPECT_NE(fs::last_write_time(output()), old_time);
}

} // namespace
