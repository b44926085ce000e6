// A flow collection closed left of its block's indentation, as public profiles write it, reads
// as other readers (the core's among them) read it; every other indentation refusal stays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/core/subscription.h"
#include "app/core/yaml_doc.h"

using ::testing::HasSubstr;

namespace {

// Reads the whole document into Json. A syntax error is thrown on and fails the calling test.
Json value_of(const std::string& text) {
    yaml::Doc doc = yaml::Doc::parse(text);
    return doc.to_json(doc.root());
}

// Returns the reader's message. An accepted text gives "no error", which contains none of the
// expected parts, so it fails the check as well.
std::string error_of(const std::string& text) {
    try {
        yaml::Doc::parse(text);
    } catch (const yaml::Error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(FlowEnd, ClosedLeftOfItsBlockReadsAsWritten) {
    struct Case {
        const char* label;
        std::string text;
        Json want;
    };
    // In want, a brace list made of pairs that begin with a string becomes an object and other
    // lists become arrays. In "left of its key" the bracket stands in column 1 although b is
    // indented by two, and the result is still a list under b under a. Rows with x or z after the
    // end show that reading goes on in the outer mapping.
    const Case cases[] = {
        {"sequence at column 0", "proxies: [\n  a,\n  b\n]\n", {{"proxies", {"a", "b"}}}},
        {"mapping at column 0",
         "dns: {\n  enable: true,\n  ipv6: false\n}\n",
         {{"dns", {{"enable", true}, {"ipv6", false}}}}},
        {"under its key", "a:\n  b: [\n    x\n  ]\n", {{"a", {{"b", {"x"}}}}}},
        {"left of its key", "a:\n  b: [\n    x\n]\n", {{"a", {{"b", {"x"}}}}}},
        {"item of a block sequence", "- [\n  a\n]\n", Json::array({Json::array({"a"})})},
        {"item of an unindented sequence", "k:\n- [\n  a\n]\n", {{"k", {{"a"}}}}},
        {"value in a sequence item", "- k: [\n    a\n  ]\n", Json::array({Json{{"k", {"a"}}}})},
        {"nested, both left",
         "proxies: [\n  {name: a,\n   type: ss\n},\n  {name: b}\n]\nx: 1\n",
         {{"proxies", {{{"name", "a"}, {"type", "ss"}}, {{"name", "b"}}}}, {"x", 1}}},
        {"a quoted last item and a comment",
         "k: [\n  \"a b\"\n]  # end\nz: 2\n",
         {{"k", {"a b"}}, {"z", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(value_of(c.text), c.want);
    }
}

// The tolerance covers the closing bracket alone. Items, keys and continued text left of the block
// remain errors.
TEST(FlowEnd, OtherIndentationAndSyntaxErrorsAreStillRefused) {
    struct Case {
        const char* label;
        std::string text;
        std::string part;
    };
    const Case cases[] = {
        {"sequence items left of the block", "flow: [a,\nb,\nc]\n",
         "（第 2 行，第 1 列）：wrongly indented flow sequence"},
        {"mapping items left of the block", "k: {\nk\n:\nv\n}\n",
         "（第 2 行，第 1 列）：wrongly indented flow mapping"},
        {"an item of a nested collection left", "proxies: [\n  {name: a,\ntype: ss}\n]\n",
         "（第 3 行，第 1 列）：wrongly indented flow mapping"},
        {"a quoted text continued left", "x: [\n  \"a\nb\"\n]\n",
         "wrongly indented double-quoted scalar"},
        // Found after the mended end, at the column the original text has.
        {"an extra bracket after the end", "k: [\n  a\n] ]\n", "（第 3 行，第 3 列）"},
        {"a duplicate key after the end", "k: [\n  a\n]\nk: 2\n", "重复的键 k"},
        {"an unclosed collection", "k: [\n  a\n}\n", "YAML 格式错误（第 3 行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A part is enough, as some rows give the reason without the position and others the
        // position without the reason.
        EXPECT_THAT(error_of(c.text), HasSubstr(c.part));
    }
}

TEST(FlowEnd, ASubscriptionWrittenThatWayBecomesAProfile) {
    const std::string text =
        "proxies: [\n"
        "  {name: A, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: p},\n"
        "  {name: B, type: ss, server: 1.2.3.5, port: 443, cipher: aes-128-gcm, password: p}\n"
        "]\n";
    // Building the profile and listing the nodes both start from the raw text, so both have to
    // accept the bracket in column 1.
    subscription::Profile p = subscription::build_profile_from_subscription(text, "k");
    const Json nodes = subscription::usable_nodes(text);
    // Stops here on a wrong size, since reading past the end of a constant Json array is
    // undefined.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]["name"], "A");
    EXPECT_EQ(nodes[1]["name"], "B");
    // Reads the written profile once more: what is emitted has to be valid YAML that still holds
    // both nodes.
    yaml::Doc again = yaml::Doc::parse(subscription::emit_profile(p));
    EXPECT_EQ(again.to_json(again.get(again.root(), "proxies")).size(), 2u);
}
