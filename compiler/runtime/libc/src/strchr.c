/* Searching strings for characters and strings. */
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

size_t strspn(const char *s, const char *accept)
{
    const char *p = s;
    while (*p != 0 && strchr(accept, *p) != NULL) p++;
    return (size_t)(p - s);
}

size_t strcspn(const char *s, const char *reject)
{
    const char *p = s;
    while (*p != 0 && strchr(reject, *p) == NULL) p++;
    return (size_t)(p - s);
}

char *strpbrk(const char *s, const char *accept)
{
    while (*s != 0) {
        if (strchr(accept, *s) != NULL) return (char *)s;
        s++;
    }
    return NULL;
}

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
