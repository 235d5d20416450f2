// Typed text and the input method's composition as the game takes them, scripted on the headless
// host: the candidate rectangle, encoding, cutting to the caller's buffer, bad arguments.
#include "input_fixture.h"

namespace qr::testing {
namespace {

class TypedTextTest : public InputTest {
 protected:
  std::string Taken(int size) {
    std::vector<char> buffer(size_t(size), '#');
    int length = GetInputText(buffer.data(), size);
    EXPECT_GE(length, 0);
    EXPECT_EQ(buffer[size_t(length)], '\0');
    return std::string(buffer.data(), size_t(length));
  }
};

TEST_F(TypedTextTest, CompositionThenCommitArriveInTheGamesEncoding) {
  qr::core::MainWindow().settings.sizeFactor = 2.0;
  Start();
  ASSERT_EQ(StartTextInput(10, 20, 100, 16), 0);
  EXPECT_TRUE(host.input.textInputOn);
  // The candidate window goes beside the box as the doubled window shows it.
  const int expected[4] = {20, 40, 200, 32};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(host.input.textInputRect[i], expected[i]) << i;

  host.input.Compose("にほんご", 2);
  char text[64];
  int cursor = -1;
  ASSERT_EQ(GetCompositionText(text, sizeof text, &cursor), 8);
  EXPECT_EQ(std::string(text), Sjis("にほんご"));
  EXPECT_EQ(cursor, 4);  // two two-byte characters in
  EXPECT_EQ(Taken(64), "");

  host.input.TypeText("日本語");
  EXPECT_EQ(GetCompositionText(text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Taken(64), Sjis("日本語"));
  EXPECT_EQ(Taken(64), "");  // taken once

  // Mixed one- and two-byte text; the cursor at the end of the composition.
  host.input.Compose("aかb", 3);
  ASSERT_EQ(GetCompositionText(text, sizeof text, &cursor), 4);
  EXPECT_EQ(cursor, 4);

  ASSERT_EQ(StopTextInput(), 0);
  EXPECT_FALSE(host.input.textInputOn);
  EXPECT_EQ(GetCompositionText(text, sizeof text, &cursor), 0);
  EXPECT_EQ(cursor, 0);
}

TEST_F(TypedTextTest, LongTextIsCutAtCharacterBoundariesAndTheRestKept) {
  Start();
  StartTextInput(0, 0, 0, 0);
  struct Case {
    int size;
    const char* typed;
    std::vector<const char*> pieces;  // what each call takes, until nothing is left
  } cases[] = {
      {3, "aあいb", {"a", "あ", "い", "b"}},
      {4, "aあいb", {"aあ", "いb"}},
      {2, "ab", {"a", "b"}},
      {1, "あ", {}},  // room for the terminating zero only: nothing is taken, nothing lost
      {64, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.size));
    host.input.TypeText(c.typed);
    for (const char* piece : c.pieces) EXPECT_EQ(Taken(c.size), Sjis(piece));
    EXPECT_EQ(Taken(c.size), "");
    Taken(64);  // what a too small buffer left behind
  }
  // A composition too long for the buffer is cut the same way, the cursor kept inside it.
  host.input.Compose("かなかな", 4);
  char text[6];
  int cursor = -1;
  EXPECT_EQ(GetCompositionText(text, sizeof text, &cursor), 4);
  EXPECT_EQ(std::string(text), Sjis("かな"));
  EXPECT_EQ(cursor, 4);
}

TEST_F(TypedTextTest, CharactersShiftJisCannotHoldAreDroppedAndNotedOnce) {
  Start();
  StartTextInput(0, 0, 0, 0);
  host.input.TypeText("a\xF0\x9F\x98\x80" "b\xE2\x82\xAC" "c");  // an emoji and a euro sign
  EXPECT_EQ(Taken(64), "abc");
  host.input.TypeText("\xF0\x9F\x98\x80" "d");
  EXPECT_EQ(Taken(64), "d");
  EXPECT_EQ(CountLogged("入力された文字のうち Shift-JIS で表せないものを除きました"), 1);
}

TEST_F(TypedTextTest, BadArgumentsAreRefusedWithNothingWritten) {
  Start();
  StartTextInput(0, 0, 0, 0);
  host.input.TypeText("x");
  char text[4] = "abc";
  EXPECT_EQ(GetInputText(nullptr, 4), -1);
  EXPECT_EQ(GetInputText(text, 0), -1);
  EXPECT_EQ(GetInputText(text, -5), -1);
  EXPECT_EQ(GetCompositionText(nullptr, 4, nullptr), -1);
  EXPECT_EQ(GetCompositionText(text, 0, nullptr), -1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(StartTextInput(0, 0, -1, 10), -1);
  EXPECT_EQ(Taken(4), "x");  // the refused calls took nothing
}

TEST_F(InputTest, WheelNotchesAreTakenOnceAndEitherPointerMayBeNull) {
  Start();
  host.input.TurnWheel(2, 0);
  host.input.TurnWheel(1, -1);
  int vertical = 99, horizontal = 99;
  ASSERT_EQ(GetMouseWheel(&vertical, &horizontal), 0);
  EXPECT_EQ(vertical, 3);
  EXPECT_EQ(horizontal, -1);
  ASSERT_EQ(GetMouseWheel(&vertical, &horizontal), 0);
  EXPECT_EQ(vertical, 0);
  EXPECT_EQ(horizontal, 0);
  host.input.TurnWheel(-4, 2);
  EXPECT_EQ(GetMouseWheel(nullptr, &horizontal), 0);
  EXPECT_EQ(horizontal, 2);
  EXPECT_EQ(GetMouseWheel(nullptr, nullptr), 0);
}

TEST_F(InputTest, KeyStatesShowEveryHeldKeyAndATapOnce) {
  Start();
  unsigned char state[256];
  host.input.SetKey(0x1E, true);   // A
  host.input.SetKey(0xC8, true);   // Up
  host.input.SetKey(0x39, true);   // Space, tapped
  host.input.SetKey(0x39, false);
  NextMillisecond();
  ASSERT_EQ(GetKeyStates(state), 0);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(state[code], code == 0x1E || code == 0xC8 || code == 0x39 ? 1 : 0) << code;
  NextMillisecond();
  ASSERT_EQ(GetKeyStates(state), 0);
  EXPECT_EQ(state[0x39], 0);
  EXPECT_EQ(state[0x1E], 1);
  EXPECT_EQ(GetKeyStates(nullptr), -1);
}

}  // namespace
}  // namespace qr::testing
