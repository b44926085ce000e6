// quillvane-cli update check: the client's checks and unpacking on a package file, with the
// release key of defaults.json beside the program; exit status 0 only for an installable
// package, and nothing left in the temporary folder or the update folder either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "app/base/utils.h"
#include "tests/support/testenv.h"
#include "tests/support/update_package.h"

namespace fs = std::filesystem;

namespace {

class UpdateCli : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        keys_ = testenv::make_keys();
        // A program folder of its own: defaults.json beside the executable names the key.
        app_ = testenv::make_dir("cli-app");
        fs::copy_file(testenv::bin_dir() + "/quillvane-cli", app_ + "/quillvane-cli");
        testenv::write_file(app_ + "/defaults.json",
                            "{\"UPDATE_PUBLIC_KEY\": \"" + keys_.public_b64 + "\"}");
        tmp_ = testenv::make_dir("cli-tmp");
        marker_ = testenv::make_dir("marker") + "/started";
    }

    // Exit status and standard output of `update check zip [--offered v]`.
    std::pair<int, std::string> check(const std::string& bytes, const std::string& offered) {
        const std::string zip = testenv::make_dir("cli-downloads") + "/p.zip";
        testenv::write_file(zip, bytes);
        const std::string cmd = "TMPDIR='" + tmp_ + "' '" + app_ + "/quillvane-cli' update check '" +
                                zip + "'" + (offered.empty() ? "" : " --offered " + offered) +
                                " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        const int status = p ? pclose(p) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    bool empty(const std::string& dir) const {
        return !fs::exists(dir) || fs::is_empty(dir);
    }

    testenv::SigningKeys keys_;
    std::string app_, tmp_, marker_;
};

TEST_F(UpdateCli, GenuinePackageWouldInstall) {
    const std::string zip = testenv::client_package("1.0.1", marker_, keys_);
    for (const char* offered : {"1.0.1", ""}) {
        const auto [status, out] = check(zip, offered);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("可以安装：v1.0.1（linux-x86_64）"), std::string::npos) << out;
        EXPECT_NE(out.find("客户端程序 Quillvane"), std::string::npos) << out;
        EXPECT_TRUE(empty(tmp_));
    }
    // Another key than the configured one: refused.
    const auto [status, out] =
        check(testenv::client_package("1.0.1", marker_, testenv::make_keys()), "1.0.1");
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("拒绝安装：更新包的签名校验未通过"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(marker_));  // checked, never started
}

TEST_F(UpdateCli, HostilePackagesAreRefused) {
    for (const auto& h : testenv::hostile_packages(marker_, keys_)) {
        const auto [status, out] = check(h.zip, h.offered);
        EXPECT_EQ(status, 1) << h.name << ": " << out;
        EXPECT_EQ(out.rfind("拒绝安装：", 0), 0u) << h.name << ": " << out;
        EXPECT_TRUE(empty(tmp_)) << h.name;
    }
    EXPECT_TRUE(empty(utils::data_dir() + "/update")) << "the client's update folder";
}

}  // namespace
