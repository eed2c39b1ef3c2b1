/*
 * Copies whole structures between locals and far memory, by assignment, argument and result.
 */
#include "corpus.h"
struct pt { i16 x; i16 y; u8 z; };
far struct pt fs;
struct pt getf(struct pt far *p) { return *p; }
/* v is a copy: only *p gets the increment, so fs.z becomes 8 while m.z stays 7. */
void putf(struct pt far *p, struct pt v) { *p = v; p->z += 1; }
int main(void) {
  struct pt l, m; struct pt far *fp;
  l.x = 5; l.y = -6; l.z = 7; fs = l; R16(fs.y); R8(fs.z);
  m = fs; R16(m.x);
  fp = &fs; putf(fp, m); R8(fs.z);
  m = getf(fp); R8(m.z); R16(m.y);
  return 0;
}
