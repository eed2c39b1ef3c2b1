/* The "C" locale's transformation of a string: a copy. */
#include <string.h>

size_t strxfrm(char *to, const char *from, size_t count)
{
    size_t length = strlen(from);
    if (length < count) strcpy(to, from);
    return length;
}
