/* The first occurrence of a string in another. */
#include <string.h>

char *strstr(const char *s, const char *find)
{
    size_t length = strlen(find);
    if (length == 0) return (char *)s;
    while (*s != 0) {
        if (*s == *find && strncmp(s, find, length) == 0) return (char *)s;
        s++;
    }
    return NULL;
}
