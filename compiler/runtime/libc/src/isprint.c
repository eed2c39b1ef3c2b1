/* The class test isprint. */
#include <ctype.h>
#include "classes.h"

int isprint(int c) { return _ctype_has(c, UP | LO | DI | PU | BL); }
