/* The first occurrence of a character in a string. */
#include <string.h>

char *strchr(const char *s, int c)
{
    char v = (char)c;
    for (;;) {
        if (*s == v) return (char *)s;
        if (*s == 0) return NULL;
        s++;
    }
}
