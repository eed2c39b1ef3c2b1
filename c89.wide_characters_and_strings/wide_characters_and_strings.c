/*
 * Records wide constants, sizes and string elements; adjacent literals join, so wp[2] is '!' and
 * wp[3] the terminator.
 */
#include "corpus.h"
typedef unsigned int wchar_t;
wchar_t ws[] = L"abc";
wchar_t ws2[3] = L"xy";
const wchar_t *wp = L"h\x1234" L"!";
int main(void) {
  const wchar_t *q = L"zq";
  R16(L'a'); R16(L'\x1234'); R16(L'\xffff' > 0); R16(sizeof(L'a')); R16(sizeof(L"abc"));
  R16(sizeof ws); R16(ws[1]); R16(ws[3]); R16(ws2[2]);
  R16(wp[1]); R16(wp[2]); R16(wp[3]); R16(q[1]); R16(L"ab"[1]);
  return 0;
}
