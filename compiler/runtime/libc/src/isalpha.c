/* The class test isalpha. */
#include <ctype.h>
#include "classes.h"

int isalpha(int c) { return _ctype_has(c, UP | LO); }
