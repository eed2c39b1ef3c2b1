/* Block comparison. */
#include <string.h>

int memcmp(const void *a, const void *b, size_t count)
{
    /* Bytes compare as unsigned, so 0x80 ranks above 0x7F even where plain char is signed. */
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    int d;
    while (count != 0) {
        if (*p != *q) {
            d = (int)*p - (int)*q;
            return d;
        }
        p++;
        q++;
        count--;
    }
    return 0;
}
