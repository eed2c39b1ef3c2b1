/* The last occurrence of a character in a string. */
#include <string.h>

char *strrchr(const char *s, int c)
{
    char v = (char)c;
    const char *found = NULL;
    for (;;) {
        if (*s == v) found = s;
        if (*s == 0) return (char *)found;
        s++;
    }
}
