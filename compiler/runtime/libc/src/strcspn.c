/* The length of a string's leading run of characters not in a set. */
#include <string.h>

size_t strcspn(const char *s, const char *reject)
{
    const char *p = s;
    while (*p != 0 && strchr(reject, *p) == NULL) p++;
    return (size_t)(p - s);
}
