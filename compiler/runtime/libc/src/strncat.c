/* Appending at most a given number of characters of a string. */
#include <string.h>

char *strncat(char *to, const char *from, size_t count)
{
    char *d = to;
    while (*d != 0) d++;
    while (count != 0 && *from != 0) {
        *d++ = *from++;
        count--;
    }
    *d = 0;
    return to;
}
