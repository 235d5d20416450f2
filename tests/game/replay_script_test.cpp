// The replay script's lines for pads, the wheel and typed text, beside the input lines.
#include <gtest/gtest.h>

#include "replay.h"

namespace {

// Seven event lines are mixed with two input lines. Events come back sorted by frame, so the wheel
// line at frame 3 is first although it is written third.
TEST(ReplayScript, EventLinesAreReadBesideInputLinesAndBadOnesNamed) {
  // The text line ends in CRLF, and the parsed text keeps its inner spaces but not the carriage
  // return.
  const std::string script =
      "0 100 200 0\n"
      "5 pad 0 attach Test Pad\n"
      "3 wheel 3 -1\n"
      "6 pad 0 buttons 0x1001\n"
      "6 pad 0 axes -1000 0 500 -500 0 1000\n"
      "7 compose 2 にほんご\n"
      "8 text 日本語 and more\r\n"
      "9 pad 0 detach\n"
      "10 100 200 1\n";
  std::vector<potemaru::InputLine> lines;
  std::vector<potemaru::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(potemaru::ParseInputScript(script, lines, error, &events)) << error;
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].kind, "wheel");  // in frame order
  EXPECT_EQ(events[0].values, (std::vector<int>{3, -1}));
  EXPECT_EQ(events[1].action, "attach");
  EXPECT_EQ(events[1].text, "Test Pad");
  EXPECT_EQ(events[2].values, (std::vector<int>{0x1001}));
  EXPECT_EQ(events[3].values, (std::vector<int>{-1000, 0, 500, -500, 0, 1000}));
  EXPECT_EQ(events[4].values, (std::vector<int>{2}));
  EXPECT_EQ(events[4].text, "にほんご");
  EXPECT_EQ(events[5].text, "日本語 and more");
  EXPECT_EQ(events[6].action, "detach");

  // Each is refused: too few axes, attach with no name, a pad that is not a number, an unknown
  // action, a wheel with one value, a compose that is not a number, an unknown kind, and a
  // negative frame.
  const char* bad[] = {
      "1 pad 0 axes 1 2 3\n", "1 pad 0 attach\n",  "1 pad x buttons 1\n", "1 pad 0 shake 5\n",
      "1 wheel 3\n",          "1 compose here x\n", "1 joy 0\n",           "-1 wheel 1 1\n",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    std::string text = std::string("0 1 1 0\n") + line;
    lines.clear();
    events.clear();
    EXPECT_FALSE(potemaru::ParseInputScript(text, lines, error, &events));
    EXPECT_EQ(error, "line 2: bad event line");
  }
  // Without a place for events, an event line is refused too.
  EXPECT_FALSE(potemaru::ParseInputScript("1 wheel 1 1\n", lines, error));
}

}  // namespace
