// Compiles only when the literal's encoding is the one the target asked for: "ぽ" is two bytes
// in Shift-JIS and three in UTF-8.
#include "qr.h"

#ifdef EXPECT_UTF8
static_assert(sizeof("ぽ") == 4, "UTF-8 literals expected");
#else
static_assert(sizeof("ぽ") == 3, "Shift-JIS literals expected");
// The very bytes of Shift-JIS, whichever charset the file is written in.
static_assert("ぽて"[0] == '\x82' && "ぽて"[1] == '\xDB' && "ぽて"[2] == '\x82' && "ぽて"[3] == '\xC4',
              "the Shift-JIS bytes of the text expected");
#endif

int main() { return RuntimeEnd(); }
