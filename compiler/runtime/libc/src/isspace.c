/* The class test isspace. */
#include <ctype.h>
#include "classes.h"

int isspace(int c) { return _ctype_has(c, SP); }
