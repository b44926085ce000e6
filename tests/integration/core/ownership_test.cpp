// A recorded process id is our core only while it runs our core file with our profile: after
// the id is reused, a pager showing the profile (its command line names it too) is left alone.
#include "app/platform/ownership.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/platform/process.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {

// A program started in a process group of its own with the given arguments; killed at the end.
class Running {
  public:
    explicit Running(std::vector<std::string> argv) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Running() {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int st;
        ::waitpid(pid_, &st, 0);
    }
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
};

std::string which(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/"})
        if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
    return {};
}

}  // namespace

TEST(CoreOwnership, OnlyOurCoreFileWithOurProfileIsOurs) {
    const std::string tail = which("tail"), sh = which("sh");
    ASSERT_FALSE(tail.empty());
    ASSERT_FALSE(sh.empty());
    const std::string dir = testenv::make_dir("ownership");
    const std::string runtime = dir + "/runtime";
    fs::create_directories(runtime);
    const std::string profile = runtime + "/profile.yaml";
    testenv::write_file(profile, "mixed-port: 7890\n");
    // A binary core (a copy of tail, so that it runs on its arguments) and a script core.
    const std::string binary_core = dir + "/core-binary";
    fs::copy_file(tail, binary_core);
    const std::string script_core = dir + "/core-script";
    const std::string other_script = dir + "/other-script";
    for (const std::string& s : {script_core, other_script}) {
        // The shell stays (no exec of a last command) with its arguments as they were.
        testenv::write_file(s, "#!" + sh + "\nsleep 60\n:\n");
        fs::permissions(s, fs::perms::owner_all);
    }

    struct Case {
        const char* label;
        std::vector<std::string> argv;
        std::string recorded_exe;
        bool ours;
    } cases[] = {
        {"our binary core", {binary_core, "-f", profile}, binary_core, true},
        {"a pager showing the profile", {tail, "-f", profile}, binary_core, false},
        {"our script core under its interpreter",
         {script_core, "-f", profile, "-d", runtime},
         script_core,
         true},
        {"another script naming the profile", {other_script, "-f", profile}, script_core, false},
        {"the interpreter naming the profile",
         {sh, "-c", "sleep 60; :", "sh", profile},
         script_core,
         false},
        {"our core with another profile",
         {binary_core, "-f", dir + "/other.yaml"},
         binary_core,
         false},
        {"a record without an executable", {binary_core, "-f", profile}, "", false},
    };
    testenv::write_file(dir + "/other.yaml", "");
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Running p(c.argv);
        ASSERT_GT(p.pid(), 0);
        // Once exec has happened the command line holds the arguments.
        ASSERT_TRUE(testenv::eventually(
            [&] {
                const auto argv = platform::process_argv(p.pid());
                return argv.size() >= 2 && argv.back() == c.argv.back();
            },
            5));
        ASSERT_TRUE(platform::write_core_record(runtime, {p.pid(), 999999, c.recorded_exe}));
        platform::CoreRecord back;
        ASSERT_TRUE(platform::read_core_record(runtime, back));
        EXPECT_EQ(back.core_exe, c.recorded_exe);
        EXPECT_EQ(platform::is_core_of_ours(p.pid(), profile, c.recorded_exe), c.ours);
        EXPECT_EQ(platform::running_core_of_ours(runtime), c.ours ? p.pid() : -1);
    }
}

TEST(CoreOwnership, ARecordOfAnEarlierVersionNamesNoCoreOfOurs) {
    const std::string runtime = testenv::make_dir("old-record");
    Running p({which("tail"), "-f", runtime + "/profile.yaml"});
    testenv::write_file(runtime + "/mihomo.pid", std::to_string(p.pid()) + "\n999999\n");
    platform::CoreRecord r;
    ASSERT_TRUE(platform::read_core_record(runtime, r));
    EXPECT_EQ(r.core_pid, p.pid());
    EXPECT_EQ(r.core_exe, "");
    EXPECT_EQ(platform::running_core_of_ours(runtime), -1);
}
