// Built by clang with UTF-8 literals: after SetStringEncoding(1) a Japanese literal is the same
// four characters as its Shift-JIS bytes are without it. Exits 0 when the text reads right.
#include <cstdio>

#include "qr.h"

int main() {
  static_assert(sizeof("ぽてまる") == 13, "UTF-8 literals expected");
  SetLogFileEnabled(0);
  SetMultipleInstancesAllowed(1);
  ChangeWindowMode(1);
  SetStringEncoding(1);
  if (RuntimeInit() != 0) return 2;
  int utf8Width = 0, height = 0;
  MeasureString(-1, "ぽてまる", -1, &utf8Width, &height);
  DrawTextLine(0, 0, "ぽてまる", MakeColor(255, 255, 255), 0);
  SetStringEncoding(0);
  int sjisWidth = 0, oneWidth = 0;
  MeasureString(-1, "\x82\xDB\x82\xC4\x82\xDC\x82\xE9", -1, &sjisWidth, &height);
  MeasureString(-1, "\x82\xDB", -1, &oneWidth, &height);
  RuntimeEnd();
  std::printf("%d %d %d\n", utf8Width, sjisWidth, oneWidth);
  return utf8Width == sjisWidth && utf8Width > 3 * oneWidth ? 0 : 1;
}
