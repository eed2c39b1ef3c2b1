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
