/* Block fill. */
#include <string.h>

void *memset(void *to, int value, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    /* Only the low byte counts: a value of 0x1FF fills with 0xFF. */
    unsigned char v = (unsigned char)value;
    while (count != 0) {
        *d++ = v;
        count--;
    }
    return to;
}
