/* The class test isgraph. */
#include <ctype.h>
#include "classes.h"

int isgraph(int c) { return _ctype_has(c, UP | LO | DI | PU); }
