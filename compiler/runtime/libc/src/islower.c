/* The class test islower. */
#include <ctype.h>
#include "classes.h"

int islower(int c) { return _ctype_has(c, LO); }
