/*
 * Folds member offsets and pointer arithmetic on constant addresses, also in static initialisers
 * and an array size. Without gaps, d starts at 7 and d.q[2] at 7 + 1 + 4 = 12.
 */
#include "corpus.h"
typedef unsigned int size_t;
#define offsetof(t, m) ((size_t)&(((t *)0)->m))
struct in { s8 p; i16 q[3]; };
struct s { s8 a; i16 b; i32 c; struct in d; };
i16 g = (i16)&((struct s *)0)->c;
s8 arr[(u16)&((struct s *)0)->b + 1];
size_t o1 = offsetof(struct s, d.q[2]);
i16 *fp = (i16 *)8 + 1;
i16 dist = (i32 *)16 - (i32 *)4;
int main(void) {
  R16(g); R16(sizeof arr); R16(o1); R16((u16)fp); R16(dist);
  R16((u16)((i32 *)0 + 2)); R16((u16)((char (*)[4])8 + 1)); R16(offsetof(struct s, d));
  R16((u16)&((struct s *)0x100)->d.q[1]);
  return 0;
}
