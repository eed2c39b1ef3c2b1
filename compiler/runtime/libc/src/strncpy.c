/* Copying a string into a field of a given length, padded with zeros. */
#include <string.h>

char *strncpy(char *to, const char *from, size_t count)
{
    char *d = to;
    while (count != 0 && *from != 0) {
        *d++ = *from++;
        count--;
    }
    while (count != 0) {
        *d++ = 0;
        count--;
    }
    return to;
}
