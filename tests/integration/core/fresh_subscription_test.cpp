// A connect right after a preview start takes the subscription text the preview downloaded
// instead of downloading it again; a stop, a connect, a node list read or another URL does not
// leave a text for the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/controller.h"
#include "core_env.h"
#include "tests/support/testenv.h"

using coretest::NodeServer;
using coretest::TextServer;

namespace {

class FreshSubscription : public coretest::CoreTest {};

enum class Step { Preview, PreviewOther, Connect, List, Stop };

}  // namespace

TEST_F(FreshSubscription, DownloadsPerSequence) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int downloads;  // of the subscription the starts use
    };
    const Case cases[] = {
        {"preview, then connect", {Step::Preview, Step::Connect}, 1},
        {"node list, preview, connect", {Step::List, Step::Preview, Step::Connect}, 2},
        {"a stop in between", {Step::Preview, Step::Stop, Step::Connect}, 2},
        {"a connect keeps nothing", {Step::Connect, Step::Connect}, 2},
        {"a node list keeps nothing", {Step::List, Step::Connect}, 2},
        {"another subscription's preview", {Step::PreviewOther, Step::Connect}, 1},
    };
    NodeServer node;
    const std::string profile =
        coretest::three_node_profile(node.port(), testenv::free_port(), testenv::free_port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextServer sub(profile);
        TextServer other(profile);
        for (Step step : c.steps) {
            switch (step) {
                case Step::Preview:
                    ASSERT_TRUE(ctl.start(sub.url(), false));
                    break;
                case Step::PreviewOther:
                    ASSERT_TRUE(ctl.start(other.url(), false));
                    break;
                case Step::Connect:
                    ASSERT_TRUE(ctl.start(sub.url(), true));
                    break;
                case Step::List:
                    EXPECT_EQ(ctl.subscription_nodes(sub.url()).size(), 4u);
                    break;
                case Step::Stop:
                    ctl.stop();
                    break;
            }
        }
        EXPECT_EQ(sub.hits(), c.downloads);
        // The profile written from a kept text is the one a download gives.
        EXPECT_NE(testenv::read_file(coretest::runtime_dir() + "/profile.yaml").find("香港 01"),
                  std::string::npos);
        ctl.stop();
    }
}
