/* Block copies, fills and comparisons. */
#include <string.h>

void *memcpy(void *to, const void *from, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    while (count != 0) {
        *d++ = *s++;
        count--;
    }
    return to;
}

void *memmove(void *to, const void *from, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    if (d <= s || d >= s + count) {
        while (count != 0) {
            *d++ = *s++;
            count--;
        }
    } else {
        d += count;
        s += count;
        while (count != 0) {
            *--d = *--s;
            count--;
        }
    }
    return to;
}

void *memset(void *to, int value, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    unsigned char v = (unsigned char)value;
    while (count != 0) {
        *d++ = v;
        count--;
    }
    return to;
}
