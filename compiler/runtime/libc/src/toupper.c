/* Lower-case letters to upper case. */
#include <ctype.h>
#include "classes.h"

int toupper(int c)
{
    if (_ctype_has(c, LO)) return c - ('a' - 'A');
    return c;
}
