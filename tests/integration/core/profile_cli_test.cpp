// `quillvane-cli profile` writes the profile the client would: what opens ports or controls the
// core never reaches it, and everything else comes out exactly as without those keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/core/subscription.h"
#include "tests/support/testenv.h"

namespace {

// Feeds two subscriptions to the command-line tool, one with the client-owned blocks and one
// without, and requires the same bytes on standard output from both. The helper stores the text in
// a directory, runs the tool through the shell and returns both streams with the exit code. The
// test then checks the owned keys, the notice on standard error and the values that must survive.
struct CliRun {
    std::string out, err;
    int status = -1;
};

// The name keeps the files of the two runs apart. It ends up inside single quotes in the shell
// command, so it must not contain one.
CliRun profile_cli(const std::string& name, const std::string& subscription) {
    const std::string dir = testenv::make_dir("cli-" + name);
    testenv::write_file(dir + "/sub.yaml", subscription);
    const std::string cmd = testenv::bin_dir() + "/quillvane-cli profile '" + dir +
                            "/sub.yaml' --secret 0123456789abcdef0123456789abcdef 2>'" + dir +
                            "/err'";
    CliRun run;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    // Output is read to its end before pclose, which closes the pipe and would cut a longer
    // profile short.
    for (std::size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int st = p ? pclose(p) : -1;
    // A raw wait status of 768 becomes exit code 3; a failed popen or pclose, or a death by
    // signal, becomes -1.
    run.status = st >= 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    run.err = testenv::read_file(dir + "/err");
    return run;
}

}  // namespace

TEST(ProfileCommand, WritesNoneOfTheClientsOwnKeysAndEveryOtherByteAsWithoutThem) {
    // Top-level blocks in subscription order; true marks the ones the client owns.
    const std::vector<std::pair<bool, std::string>> blocks = {
        {false, "port: 7891\n"},
        {true, "listeners:\n  - name: lan\n    type: mixed\n    port: 1080\n    listen: 0.0.0.0\n"},
        {false, "socks-port: 7892\nredir-port: 7893\nallow-lan: true\n"},
        {true, "tun:\n  enable: true\n  stack: system\n  auto-route: true\n"},
        {false, "mode: global\nlog-level: warning\n"},
        {true, "external-controller-tls: 0.0.0.0:9443\n"},
        {true, "external-controller-unix: mihomo.sock\n"},
        {true, "external-controller-pipe: \\\\.\\pipe\\mihomo\n"},
        {false, "profile:\n  store-selected: true\n"},
        {true, "external-ui: /\n"},
        {true, "external-ui-name: xd\n"},
        {true, "external-ui-url: 'http://ui.example/ui.zip'\n"},
        {true, "bind-address: '*'\n"},
        {false,
         "proxies:\n"
         "  - {name: \"香港 01\", type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm,"
         " password: \"123456\"}\n"
         "  - name: '日本 02'\n    type: trojan\n    server: 5.6.7.8\n    port: 443\n"
         "    password: 'on'\n    sni: \"example.com\"\n"},
        {false,
         "proxy-groups:\n  - {name: 选择, type: select, proxies: [\"香港 01\", '日本 02', "
         "DIRECT]}\n"
         "rules:\n  - DOMAIN-SUFFIX,example.com,DIRECT\n  - MATCH,选择\n"},
    };
    std::string with, without;
    for (const auto& [owned, text] : blocks) {
        with += text;
        if (!owned) without += text;
    }

    const CliRun full = profile_cli("with", with);
    const CliRun plain = profile_cli("without", without);
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(full.out, plain.out);
    for (const std::string& key : subscription::CLIENT_OWNED_KEYS) {
        SCOPED_TRACE(key);
        // The added newline lets a key on the very first line match and leaves indented keys out;
        // the colon keeps external-ui from matching external-ui-name.
        EXPECT_EQ(("\n" + full.out).find("\n" + key + ":"), std::string::npos);
        EXPECT_NE(full.err.find(key), std::string::npos);
    }
    EXPECT_NE(full.err.find("订阅中的以下设置由客户端掌管，已忽略："), std::string::npos);
    EXPECT_EQ(plain.err, "");
    // The rest is the subscription's, as the client writes it.
    for (const char* kept :
         {"port: 7891\n", "socks-port: 7892\n", "redir-port: 7893\n", "mode: global\n",
          "password: \"123456\"", "password: 'on'", "store-selected: true", "- MATCH,选择\n"}) {
        SCOPED_TRACE(kept);
        EXPECT_NE(plain.out.find(kept), std::string::npos) << plain.out;
    }
    // The subscription says true here: this key is overridden, not dropped, so its block is not
    // marked as owned.
    EXPECT_NE(plain.out.find("allow-lan: false\n"), std::string::npos);
}
