// The node list model holds the list it is given and finds rows by name in it.
#include "app/ui/pages/nodes/node_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

nodes::List named(const std::vector<std::string>& names) {
    std::vector<nodes::Node> list;
    for (const std::string& n : names) list.push_back({n, "ss", 0});
    return list;
}

}  // namespace

TEST(NodeListModel, HoldsTheListItIsGivenNotACopy) {
    NodeListModel model;
    const nodes::List given = named({"香港 01", "日本 02"});
    model.set_nodes(given);
    EXPECT_TRUE(model.list().same(given));
    EXPECT_EQ(&model.nodes(), &*given);
}

TEST(NodeListModel, FindsRowsByNameAfterEveryKindOfReplacement) {
    NodeListModel model;
    model.set_nodes(named({"香港 01", "日本 02", "美国 03"}));
    // The same names again (repainted in place), then the first list is gone: its rows are still
    // found, by the names of the list held now.
    model.set_nodes(named({"香港 01", "日本 02", "美国 03"}));
    EXPECT_EQ(model.row_of(std::string("美国 03")), 2);
    // Other names: a new list with its own rows.
    model.set_nodes(named({"美国 03", "新加坡 04"}));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.row_of(std::string("美国 03")), 0);
    EXPECT_EQ(model.row_of(std::string("香港 01")), -1);
    model.clear();
    EXPECT_EQ(model.row_of(std::string("美国 03")), -1);
}
