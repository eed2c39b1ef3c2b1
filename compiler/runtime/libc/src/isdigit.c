/* The class test isdigit. */
#include <ctype.h>
#include "classes.h"

int isdigit(int c) { return _ctype_has(c, DI); }
