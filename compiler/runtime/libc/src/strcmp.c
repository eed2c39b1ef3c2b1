/* String comparison; the "C" locale orders by the unsigned value of the characters. */
#include <string.h>

int strcmp(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    int d;
    while (*p == *q) {
        if (*p == 0) return 0;
        p++;
        q++;
    }
    d = (int)*p - (int)*q;
    return d;
}

int strncmp(const char *a, const char *b, size_t count)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    int d;
    while (count != 0) {
        if (*p != *q) {
            d = (int)*p - (int)*q;
            return d;
        }
        if (*p == 0) return 0;
        p++;
        q++;
        count--;
    }
    return 0;
}

int strcoll(const char *a, const char *b) { return strcmp(a, b); }

size_t strxfrm(char *to, const char *from, size_t count)
{
    size_t length = strlen(from);
    if (length < count) strcpy(to, from);
    return length;
}
