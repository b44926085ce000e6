// The WinINet setting as the registry and WinINet itself report it after each change.
#include <gtest/gtest.h>
// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <optional>

#include "app/platform/system_proxy.h"
#include "app/platform/windows/win_text.h"

using platform::ProxySetting;
using platform::win::narrow;

namespace {

const wchar_t* const KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<DWORD> reg_dword(const wchar_t* name) {
    DWORD v = 0, size = sizeof v;
    if (RegGetValueW(HKEY_CURRENT_USER, KEY, name, RRF_RT_REG_DWORD, nullptr, &v, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

std::optional<std::string> reg_text(const wchar_t* name) {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, KEY, name, RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return narrow(buf);
}

void reg_delete(const wchar_t* name) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEY, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, name);
    RegCloseKey(k);
}

// What WinINet itself answers for the per-connection setting (the LAN connection).
std::string wininet_server() {
    INTERNET_PER_CONN_OPTIONW opts[2];
    opts[0].dwOption = INTERNET_PER_CONN_FLAGS;
    opts[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.dwOptionCount = 2;
    list.pOptions = opts;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return "query failed";
    std::string out;
    if (opts[1].Value.pszValue) {
        out = narrow(opts[1].Value.pszValue);
        GlobalFree(opts[1].Value.pszValue);
    }
    return ((opts[0].Value.dwValue & PROXY_TYPE_PROXY) ? "on " : "off ") + out;
}

ProxySetting ours(int port) {
    ProxySetting s;
    s.mode = "manual";
    s.http_host = s.https_host = s.socks_host = "127.0.0.1";
    s.http_port = s.https_port = s.socks_port = port;
    s.ignore_hosts = {"localhost", "127.*", "<local>"};
    return s;
}

class WinProxy : public testing::Test {
  protected:
    void SetUp() override {
        for (const wchar_t* v :
             {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"})
            reg_delete(v);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(WinProxy, OnOffAndRestoreLeaveTheRegistryAndWinInetAsAsked) {
    // The user's own setting: a corporate proxy per scheme with its exceptions.
    ProxySetting user;
    user.mode = "manual";
    user.http_host = "proxy.corp.example";
    user.http_port = 8080;
    user.https_host = "proxy.corp.example";
    user.https_port = 8443;
    user.ignore_hosts = {"*.corp.example", "<local>"};
    std::string why;
    ASSERT_TRUE(platform::proxy_write(user, &why)) << why;
    EXPECT_EQ(reg_text(L"ProxyServer"),
              "http=proxy.corp.example:8080;https=proxy.corp.example:8443");
    ProxySetting earlier;
    ASSERT_TRUE(platform::proxy_read(earlier, &why));
    EXPECT_EQ(earlier, user);

    ASSERT_TRUE(platform::proxy_write(ours(7890), &why)) << why;
    EXPECT_EQ(reg_dword(L"ProxyEnable"), 1u);
    EXPECT_EQ(reg_text(L"ProxyServer"), "127.0.0.1:7890");
    EXPECT_EQ(reg_text(L"ProxyOverride"), "localhost;127.*;<local>");
    EXPECT_EQ(wininet_server(), "on 127.0.0.1:7890");
    EXPECT_TRUE(platform::proxy_is_enabled());
    EXPECT_EQ(platform::proxy_http_host(), "127.0.0.1");
    EXPECT_EQ(platform::proxy_http_port(), 7890);

    // Off leaves server and exceptions for a later on.
    ASSERT_TRUE(platform::proxy_disable(&why)) << why;
    EXPECT_EQ(reg_dword(L"ProxyEnable"), 0u);
    EXPECT_EQ(reg_text(L"ProxyServer"), "127.0.0.1:7890");
    EXPECT_EQ(reg_text(L"ProxyOverride"), "localhost;127.*;<local>");
    EXPECT_FALSE(platform::proxy_is_enabled());
    EXPECT_EQ(wininet_server().rfind("off", 0), 0u) << wininet_server();

    // Restore: the earlier setting, value for value.
    ASSERT_TRUE(platform::proxy_write(earlier, &why)) << why;
    EXPECT_EQ(reg_dword(L"ProxyEnable"), 1u);
    EXPECT_EQ(reg_text(L"ProxyServer"),
              "http=proxy.corp.example:8080;https=proxy.corp.example:8443");
    EXPECT_EQ(reg_text(L"ProxyOverride"), "*.corp.example;<local>");
    EXPECT_EQ(reg_text(L"AutoConfigURL"), std::nullopt);
}

TEST_F(WinProxy, SettingsRoundTripThroughTheRegistry) {
    struct Case {
        const char* name;
        ProxySetting s;
    };
    ProxySetting none;
    ProxySetting pac;
    pac.mode = "auto";
    pac.pac_url = "http://wpad.example/proxy.pac";
    ProxySetting off_with_server = ours(7890);
    off_with_server.mode = "none";
    off_with_server.socks_host.clear();
    off_with_server.socks_port = 0;
    ProxySetting socks_only;
    socks_only.mode = "manual";
    socks_only.socks_host = "10.0.0.1";
    socks_only.socks_port = 1080;
    const Case cases[] = {{"nothing", none},
                          {"pac", pac},
                          {"off, server kept", off_with_server},
                          {"socks only", socks_only}};
    for (const auto& c : cases) {
        std::string why;
        ASSERT_TRUE(platform::proxy_write(c.s, &why)) << c.name << ": " << why;
        ProxySetting back;
        ASSERT_TRUE(platform::proxy_read(back, &why)) << c.name;
        EXPECT_EQ(back, c.s) << c.name;
    }
    EXPECT_EQ(reg_text(L"ProxyServer"), "socks=10.0.0.1:1080");
}

TEST_F(WinProxy, NeverSetIsOffAndTheBackendIsWinInet) {
    EXPECT_FALSE(platform::proxy_is_enabled());
    EXPECT_EQ(platform::proxy_http_port(), 0);
    EXPECT_EQ(platform::proxy_backend_name(platform::proxy_backend()), "wininet");
    ProxySetting s;
    ASSERT_TRUE(platform::proxy_read(s, nullptr));
    EXPECT_EQ(s.mode, "none");
}

TEST(WinPort, ListeningAndClosedPorts) {
    WSADATA d;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(l, 4), 0);
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    EXPECT_TRUE(platform::port_listening("127.0.0.1", port, 500));
    closesocket(l);
    EXPECT_FALSE(platform::port_listening("127.0.0.1", port, 500));
    EXPECT_FALSE(platform::port_listening("127.0.0.1", 0, 500));
}

}  // namespace
