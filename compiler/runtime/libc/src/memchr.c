/* Search of a block for a byte. */
#include <string.h>

void *memchr(const void *block, int value, size_t count)
{
    const unsigned char *p = (const unsigned char *)block;
    unsigned char v = (unsigned char)value;
    while (count != 0) {
        if (*p == v) return (void *)p;
        p++;
        count--;
    }
    return NULL;
}
