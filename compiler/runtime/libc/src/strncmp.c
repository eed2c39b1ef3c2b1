/* Comparison of at most a given number of characters, ordered as strcmp orders. */
#include <string.h>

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
