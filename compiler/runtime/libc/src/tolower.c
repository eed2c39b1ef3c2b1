/* Upper-case letters to lower case. */
#include <ctype.h>
#include "classes.h"

int tolower(int c)
{
    if (_ctype_has(c, UP)) return c + ('a' - 'A');
    return c;
}
