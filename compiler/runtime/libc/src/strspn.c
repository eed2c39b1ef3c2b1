/* The length of a string's leading run of characters from a set. */
#include <string.h>

size_t strspn(const char *s, const char *accept)
{
    const char *p = s;
    while (*p != 0 && strchr(accept, *p) != NULL) p++;
    return (size_t)(p - s);
}
