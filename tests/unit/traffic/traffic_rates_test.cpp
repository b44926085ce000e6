// Reading /traffic frames and turning them into rates.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/traffic_monitor.h"

struct SampleCase {
    const char* payload;
    bool is_json;
    bool throws;
    double up, down;
};

TEST(ParseSample, Table) {
    const std::vector<SampleCase> cases = {
        {R"({"up":1000,"down":5000,"upTotal":1,"downTotal":2})", true, false, 1000, 5000},
        {"{\"up\":12,\"down\":34}\n", true, false, 12, 34},  // the core ends each with a newline
        {R"({"up":1.5e3})", true, false, 1500, 0},
        {R"({"up":"250","down":""})", true, false, 250, 0},
        {R"({"up":null,"down":7})", true, false, 0, 7},
        {R"({})", true, false, 0, 0},
        {"not json", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"[1,2]", true, true, 0, 0},
        {"42", true, true, 0, 0},
        {R"({"up":"fast"})", true, true, 0, 0},
        {R"({"down":[1]})", true, true, 0, 0},
        {R"({"up":true})", true, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        if (c.throws) {
            EXPECT_THROW(traffic::parse_sample(c.payload), std::runtime_error);
            continue;
        }
        auto s = traffic::parse_sample(c.payload);
        ASSERT_EQ(s.has_value(), c.is_json);
        if (!s) continue;
        EXPECT_DOUBLE_EQ(s->up, c.up);
        EXPECT_DOUBLE_EQ(s->down, c.down);
    }
}

namespace {
traffic::Sample parsed(const char* text) {
    return *traffic::parse_sample(text);
}
}  // namespace

TEST(RateTracker, CoreFiguresAreAlreadyPerSecondRates) {
    // Two frames a second apart: the second one's figures are the rates, not their difference.
    traffic::RateTracker t;
    EXPECT_TRUE(
        t.feed(parsed(R"({"up":1000,"down":5000,"upTotal":1000,"downTotal":5000})"), 100.0));
    EXPECT_DOUBLE_EQ(t.up(), 1000);
    EXPECT_DOUBLE_EQ(t.down(), 5000);
    EXPECT_TRUE(
        t.feed(parsed(R"({"up":3000,"down":5000,"upTotal":4000,"downTotal":10000})"), 101.0));
    EXPECT_DOUBLE_EQ(t.up(), 3000);
    EXPECT_DOUBLE_EQ(t.down(), 5000);
    // A steady flow keeps its rate; a falling one falls, never below zero.
    EXPECT_TRUE(t.feed(parsed(R"({"up":3000,"down":100})"), 102.0));
    EXPECT_DOUBLE_EQ(t.up(), 3000);
    EXPECT_DOUBLE_EQ(t.down(), 100);
    EXPECT_TRUE(t.feed(parsed(R"({"up":-5,"down":0})"), 103.0));
    EXPECT_DOUBLE_EQ(t.up(), 0);
    EXPECT_DOUBLE_EQ(t.down(), 0);
}

TEST(RateTracker, TotalsAloneGiveTheirGrowthOverTime) {
    traffic::RateTracker t;
    EXPECT_FALSE(t.feed(parsed(R"({"upTotal":1000,"downTotal":1000})"), 10.0));  // primes only
    EXPECT_DOUBLE_EQ(t.up(), 0);
    EXPECT_TRUE(t.feed(parsed(R"({"upTotal":3000,"downTotal":1000})"), 12.0));
    EXPECT_DOUBLE_EQ(t.up(), 1000);
    EXPECT_DOUBLE_EQ(t.down(), 0);
    // Totals that went back (a restarted core) give 0, not a negative rate.
    EXPECT_TRUE(t.feed(parsed(R"({"upTotal":10,"downTotal":10})"), 13.0));
    EXPECT_DOUBLE_EQ(t.up(), 0);
    EXPECT_DOUBLE_EQ(t.down(), 0);
    // No time passed: nothing to divide by, the rates stay.
    t.feed(parsed(R"({"upTotal":5000,"downTotal":10})"), 14.0);
    const double up = t.up();
    EXPECT_FALSE(t.feed(parsed(R"({"upTotal":9000,"downTotal":10})"), 14.0));
    EXPECT_DOUBLE_EQ(t.up(), up);
}
