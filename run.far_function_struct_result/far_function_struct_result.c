/*
 * Returns a structure from a far function, to be assigned whole or read for one member.
 */
#include "corpus.h"
struct pr { i16 a; i32 b; } PACKED;
far struct pr mk(i16 a, i32 b) { struct pr p; p.a = a; p.b = b; return p; }
int main(void) { struct pr p; p = mk(-2, 70000L); R16(p.a); R32(p.b); R16(mk(5, 1L).a);
  return 0; }
