/* Character classes of 7-bit ASCII, by a table of class bits; each class function is a module of
   its own, so that a program carries the table and the ones it calls. */
#include <ctype.h>
#include "classes.h"

static const unsigned char classes[128] = {
    CT, CT, CT, CT, CT, CT, CT, CT, CT, CT | SP, CT | SP, CT | SP, CT | SP, CT | SP, CT, CT,
    CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT,
    SP | BL, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU,
    DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, PU, PU, PU, PU, PU, PU,
    PU, UP | HX, UP | HX, UP | HX, UP | HX, UP | HX, UP | HX, UP, UP, UP, UP, UP, UP, UP, UP, UP,
    UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, PU, PU, PU, PU, PU,
    PU, LO | HX, LO | HX, LO | HX, LO | HX, LO | HX, LO | HX, LO, LO, LO, LO, LO, LO, LO, LO, LO,
    LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, PU, PU, PU, PU, CT};

int _ctype_has(int c, int bits)
{
    if (c < 0 || c > 127) return 0;
    return (classes[c] & bits) != 0;
}
