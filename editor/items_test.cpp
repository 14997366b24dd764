#include "editor/items.h"

#include <gtest/gtest.h>

namespace {

// The pages stand the items one to a row, in number order, with no gap:
// items 1 to 17 on rows 3 to 19 of the first page, 18 to 35 on rows 3 to
// 20 of the second.
TEST(ItemsTableTest, EachPageHasItsItemsOnConsecutiveRows) {
  for (int item = 1; item <= item_count; ++item) {
    int page = item <= 17 ? 1 : 2;
    int row = page == 1 ? item + 2 : item - 15;
    EXPECT_EQ(items[item].page, page) << item;
    EXPECT_EQ(items[item].row, row) << item;
  }
}

// Only what is typed has a limit, and a label holds its name.
TEST(ItemsTableTest, TextItemsAloneHaveLimits) {
  for (int item = 1; item <= item_count; ++item) {
    EXPECT_EQ(items[item].kind == ItemKind::text, items[item].limit > 0) << item;
    EXPECT_FALSE(items[item].name.empty()) << item;
  }
  EXPECT_EQ(items[1].limit, 4);
  EXPECT_EQ(items[2].limit, 67);
  EXPECT_EQ(items[30].limit, 60);
}

}  // namespace
