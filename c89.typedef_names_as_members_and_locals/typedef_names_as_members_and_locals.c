/*
 * Reuses typedef names as members and locals: members have their own name space, and a local
 * declaration hides the typedef until its block ends.
 */
#include "corpus.h"
typedef i16 T;
typedef s8 T2;
struct A { i16 x; };
struct S { struct In { i16 a; } T; struct A T2; i16 after; };
struct P { struct A *T; enum E { E0, E1, E2 } T2; };
struct S s = { { 5 }, { 6 }, 7 };
int main(void) {
  struct P p; T t = 3;
  p.T = &s.T2; p.T2 = E2;
  R16(sizeof(struct S)); R16(s.T.a); R16(s.T2.x); R16(s.after); R16(p.T->x); R16(p.T2); R16(t);
  { struct A T; T.x = 11; R16(T.x); }
  { T T2 = 12; R16(T2); }
  return 0;
}
