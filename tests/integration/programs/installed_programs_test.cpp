// The programs as a user meets them: the client's options in a terminal without a display, and
// an installed quillvane-cli (a copy in <prefix>/bin beside <prefix>/lib/quillvane) run by a
// user who never started the client.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/config.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs command with nothing but the given environment; its exit status and standard output.
Outcome run_clean(const std::string& env, const std::string& command) {
    Outcome r;
    FILE* p =
        popen(("env -i PATH=/usr/bin:/bin " + env + " " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return r;
}

// Everything under dir, relative to it.
std::vector<std::string> tree(const std::string& dir) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(fs::relative(it->path(), dir).string());
    return paths;
}

TEST(ClientOptions, AnswerWithoutADisplay) {
    const std::string home = testenv::make_dir("home-options");
    // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: a window system would abort the program.
    const std::string env = "HOME=" + home;
    const std::string client = testenv::bin_dir() + "/quillvane";
    const std::string version = config::APP_NAME + " " + config::APP_VERSION + "\n";
    const struct {
        const char* args;
        const char* starts_with;
    } cases[] = {
        {"--help", "usage: quillvane"},
        {"-h", "usage: quillvane"},
        {"-platform xcb --help", "usage: quillvane"},
        {"--version", version.c_str()},
        {"-v", version.c_str()},
    };
    for (const auto& c : cases) {
        const Outcome r = run_clean(env, client + " " + c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.out.rfind(c.starts_with, 0), 0u) << c.args << ": " << r.out;
    }
    EXPECT_NE(run_clean(env, client + " --help").out.find("--version"), std::string::npos);
    EXPECT_TRUE(tree(home).empty()) << "the options wrote into the home folder";
}

TEST(InstalledCli, StatusAndRepairWriteNothingForAUserWhoNeverRanTheClient) {
    const std::string prefix = testenv::make_dir("prefix");
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/lib/quillvane/core");
    // A copy, not a link: the program finds its private folder from its own resolved path.
    fs::copy_file(testenv::bin_dir() + "/quillvane-cli", prefix + "/bin/quillvane-cli");
    fs::permissions(prefix + "/bin/quillvane-cli", fs::perms::owner_all);

    const char* desktops[] = {"", "GNOME", "KDE"};
    const char* commands[] = {"proxy status", "proxy repair", "proxy"};
    for (const char* desktop : desktops) {
        for (const char* command : commands) {
            const std::string home = testenv::make_dir("home-fresh");
            // XDG variables unset: the defaults under the home folder are the ones to stay away.
            const std::string env =
                "HOME=" + home + " GSETTINGS_BACKEND=keyfile" +
                (*desktop ? std::string(" XDG_CURRENT_DESKTOP=") + desktop : std::string());
            const Outcome r = run_clean(env, prefix + "/bin/quillvane-cli " + command);
            EXPECT_EQ(r.status, 0) << desktop << " " << command << ": " << r.out;
            for (const std::string& p : tree(home))
                EXPECT_EQ(p.find("uillvane"), std::string::npos)
                    << desktop << " " << command << " made " << p;
        }
    }
    EXPECT_TRUE(tree(prefix + "/lib/quillvane/core").empty()) << "wrote into the private folder";
}

}  // namespace
