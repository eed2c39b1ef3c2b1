/* The class test isupper. */
#include <ctype.h>
#include "classes.h"

int isupper(int c) { return _ctype_has(c, UP); }
