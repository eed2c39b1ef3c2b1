/* The class test isxdigit. */
#include <ctype.h>
#include "classes.h"

int isxdigit(int c) { return _ctype_has(c, HX); }
