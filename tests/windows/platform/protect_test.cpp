// DPAPI for the current user and the Base64 the settings file stores it in.
#include "app/platform/protect.h"

#include <gtest/gtest.h>

namespace {

TEST(WinProtect, RoundTripAndRefusals) {
    const std::string secrets[] = {"", "p", std::string("a\0b\xff", 4), std::string(5000, 'x'),
                                   "密码 with 中文"};
    for (const auto& plain : secrets) {
        const std::string blob = platform::protect(plain);
        if (plain.size() >= 8) EXPECT_EQ(blob.find(plain), std::string::npos);
        std::string back = "junk";
        ASSERT_TRUE(platform::unprotect(blob, back)) << plain.size();
        EXPECT_EQ(back, plain);
    }
    std::string blob = platform::protect("secret");
    std::string out;
    EXPECT_FALSE(platform::unprotect("", out));
    EXPECT_FALSE(platform::unprotect(blob.substr(0, blob.size() / 2), out));
    blob[blob.size() - 1] = static_cast<char>(blob[blob.size() - 1] ^ 0x55);
    EXPECT_FALSE(platform::unprotect(blob, out));
}

TEST(WinProtect, Base64MatchesTheStandardAlphabet) {
    const std::pair<std::string, std::string> table[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {std::string("\xfb\xff", 2), "+/8="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : table) {
        EXPECT_EQ(platform::base64_encode(bytes), text);
        std::string back;
        ASSERT_TRUE(platform::base64_decode(text, back)) << text;
        EXPECT_EQ(back, bytes);
    }
    std::string back;
    EXPECT_TRUE(platform::base64_decode("Zm9v\r\nYmFy", back));
    EXPECT_EQ(back, "foobar");
    for (const char* bad : {"Zm9", "Zm9v=", "Zg=a", "Z-8=", "Zh=="})
        EXPECT_FALSE(platform::base64_decode(bad, back)) << bad;
}

TEST(WinProtect, RandomSource) {
    unsigned char a[32] = {}, b[32] = {};
    platform::random_bytes(a, sizeof a);
    platform::random_bytes(b, sizeof b);
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32),
              std::string(reinterpret_cast<char*>(b), 32));
    for (int i = 0; i < 200; ++i) EXPECT_LT(platform::random_uniform(7), 7u);
    EXPECT_EQ(platform::random_uniform(0), 0u);
}

}  // namespace
