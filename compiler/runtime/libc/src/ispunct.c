/* The class test ispunct. */
#include <ctype.h>
#include "classes.h"

int ispunct(int c) { return _ctype_has(c, PU); }
