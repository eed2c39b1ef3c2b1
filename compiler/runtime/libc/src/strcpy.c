/* Copying and appending strings. */
#include <string.h>

char *strcpy(char *to, const char *from)
{
    char *d = to;
    while ((*d++ = *from++) != 0)
        ;
    return to;
}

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

char *strcat(char *to, const char *from)
{
    char *d = to;
    while (*d != 0) d++;
    while ((*d++ = *from++) != 0)
        ;
    return to;
}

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
