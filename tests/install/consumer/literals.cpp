// Compiles only when the literal's encoding is the one the target asked for: "ぽ" is two bytes
// in Shift-JIS and three in UTF-8.
#include "qr.h"

#ifdef EXPECT_UTF8
static_assert(sizeof("ぽ") == 4, "UTF-8 literals expected");
#else
static_assert(sizeof("ぽ") == 3, "Shift-JIS literals expected");
#endif

int main() { return RuntimeEnd(); }
