/*
 * Feeds byte streams to the screen model and checks the rows, cursor and attributes it ends with.
 * One sample page serves two tests: it is followed directly, then redrawn into a second model that
 * must come out the same. The others write small screens of their own for the edge cases.
 */
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

namespace {

// The program's bytes of a small page: a reverse title, text, a pair at
// the edge, a saved cursor position and a hidden cursor.
constexpr std::string_view page =
    "\x1b[>5h\x1b[2J\x1b[7m title \x1b[m\x1b[3;1H  1. item\r\n  2. \x82\xa0\x82\xa2"
    "\x1b[23;1H    input >\x1b[s  \x1b[u\x1b[37;7mab\x1b[m\x1b[1;80H\x82\xa4\x1b[23;14H";

TEST(ScreenModel, FollowsThePage) {
  ScreenModel screen;
  reset_screen(screen);
  screen_take(screen, page);
  EXPECT_EQ(screen_row(screen, 0), " title ");
  EXPECT_EQ(screen_row(screen, 2), "  1. item");
  EXPECT_EQ(screen_row(screen, 3), "  2. \x82\xa0\x82\xa2");
  EXPECT_EQ(screen_row(screen, 22), "    input >ab");
  EXPECT_EQ(screen_row(screen, 1), "\x82\xa4");  // A pair that does not fit in column 80 wraps.
  EXPECT_TRUE(screen.cursor_hidden);
  EXPECT_EQ(screen.cells[0][1].attribute, screen.cells[0][6].attribute);
  EXPECT_NE(screen.cells[0][1].attribute, 0);
}

TEST(ScreenModel, RedrawOnABlankScreenGivesTheSameScreen) {
  ScreenModel screen;
  reset_screen(screen);
  screen_take(screen, page);
  ScreenModel again;
  reset_screen(again);
  // Text that the redraw must clear, and a cursor that it must move.
  screen_take(again, "garbage on the screen\r\n");
  screen_take(again, screen_redraw(screen, 25));
  for (int y = 0; y < ScreenModel::rows; ++y) EXPECT_EQ(screen_row(again, y), screen_row(screen, y)) << y;
  // The page ends at column 13 with column 11 saved, so mixing up the two positions would show.
  EXPECT_EQ(again.x, screen.x);
  EXPECT_EQ(again.y, screen.y);
  EXPECT_EQ(again.saved_x, screen.saved_x);
  EXPECT_EQ(again.saved_y, screen.saved_y);
  EXPECT_TRUE(again.cursor_hidden);
  // The prompt fills columns 0 to 10, so this is the "a".
  EXPECT_EQ(again.attributes[again.cells[22][11].attribute], "37;7");
}

TEST(ScreenModel, OverwritingHalfAPairBlanksTheOtherHalf) {
  ScreenModel screen;
  reset_screen(screen);
  // Column 2 is index 1, the right half of the first pair; its lead at index 0 turns blank.
  screen_take(screen, "\x82\xa0\x82\xa2\x1b[1;2Hx");
  EXPECT_EQ(screen_row(screen, 0), " x\x82\xa2");
}

TEST(ScreenModel, LineFeedAtTheBottomScrolls) {
  ScreenModel screen;
  reset_screen(screen);
  // The line feed on the bottom row moves all rows up by one: "top" is lost and "last" goes from
  // row 24 to 23.
  screen_take(screen, "top\x1b[25;1Hlast\r\n");
  EXPECT_EQ(screen_row(screen, 0), "");
  EXPECT_EQ(screen_row(screen, 23), "last");
}

}  // namespace
