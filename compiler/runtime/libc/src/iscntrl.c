/* The class test iscntrl. */
#include <ctype.h>
#include "classes.h"

int iscntrl(int c) { return _ctype_has(c, CT); }
