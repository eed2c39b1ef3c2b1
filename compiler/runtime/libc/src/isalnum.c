/* The class test isalnum. */
#include <ctype.h>
#include "classes.h"

int isalnum(int c) { return _ctype_has(c, UP | LO | DI); }
