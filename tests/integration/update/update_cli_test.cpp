// quillvane-cli update check: the client's checks and unpacking on a package file, with the
// release key of defaults.json beside the program; exit status 0 only for an installable
// package, and nothing left in the temporary folder or the update folder either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>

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
        const std::string cmd = "TMPDIR='" + tmp_ + "' '" + app_ +
                                "/quillvane-cli' update check '" + zip + "'" +
                                (offered.empty() ? "" : " --offered " + offered) + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        const int status = p ? pclose(p) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    bool empty(const std::string& dir) const { return !fs::exists(dir) || fs::is_empty(dir); }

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

// The release tool's packages are what the client installs; its check agrees with the client's.
TEST_F(UpdateCli, SigningToolPackagesAndChecks) {
    const std::string work = testenv::make_dir("sign-work");
    const std::string sign = testenv::bin_dir() + "/quillvane-sign";
    auto run = [](const std::string& cmd) {
        const int status = std::system((cmd + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run(sign + " keygen '" + work + "/key'"), 0);
    FILE* p = popen((sign + " keygen '" + work + "/key2' 2>/dev/null").c_str(), "r");
    char other[128] = {0};
    ASSERT_TRUE(p && fgets(other, sizeof other, p));
    pclose(p);
    // The client folder, with a link the tool must refuse.
    const std::string folder = work + "/Quillvane-1.0.1";
    fs::create_directories(folder + "/core");
    testenv::write_file(folder + "/Quillvane", "#!/bin/sh\nexit 0\n");
    fs::permissions(folder + "/Quillvane", fs::perms(0755));
    testenv::write_file(folder + "/core/mihomo", "core");
    fs::create_symlink("/etc/passwd", folder + "/core/link");
    const std::string zip = work + "/out.zip";
    EXPECT_NE(run(sign + " package '" + work + "/key2' '" + folder + "' 1.0.1 '" + zip + "'"), 0);
    fs::remove(folder + "/core/link");
    ASSERT_EQ(run(sign + " package '" + work + "/key2' '" + folder + "' 1.0.1 '" + zip + "'"), 0);
    std::string key2 = other;
    key2.erase(key2.find_last_not_of("\n") + 1);
    EXPECT_EQ(run(sign + " verify-package " + key2 + " '" + zip + "'"), 0);
    EXPECT_EQ(run(sign + " verify-package " + keys_.public_b64 + " '" + zip + "'"), 1);
    // Signed by another key than the configured one: the client refuses it.
    auto [status, out] = check(testenv::read_file(zip), "1.0.1");
    EXPECT_EQ(status, 1) << out;
    testenv::write_file(app_ + "/defaults.json", "{\"UPDATE_PUBLIC_KEY\": \"" + key2 + "\"}");
    std::tie(status, out) = check(testenv::read_file(zip), "1.0.1");
    EXPECT_EQ(status, 0) << out;
    // Another platform, asked for: refused here.
    ASSERT_EQ(run(sign + " package '" + work + "/key2' '" + folder + "' 1.0.1 '" + zip +
                  "' --platform windows-x64"),
              0);
    std::tie(status, out) = check(testenv::read_file(zip), "1.0.1");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("windows-x64"), std::string::npos) << out;
    EXPECT_TRUE(empty(tmp_));
}

}  // namespace
