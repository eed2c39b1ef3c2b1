// A fixed set of declarations the table tests share.
#pragma once

#include "codegen_fixture.h"

namespace pelcor::cg::test {

// Globals: int i, j; unsigned u, w; char c; uchar uc; long l, m; ulong ul; float f, g;
// int *p, *q; char *s; int a[10]; struct S { int x; int y; } st, *ps; int far *fp;
// int fn(int, int); void vf(void); long lf(long); char cf(char); int np(); struct S sf(void);
// Locals of the function being compiled: int li at frame offset 1, long ll at 5, char lc at 6,
// int la[100] at 206; parameters: int pa at 0, long pb at 2.
void declareWorld(Harness& h);

}  // namespace pelcor::cg::test
