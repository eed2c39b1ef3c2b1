/* Block copy. */
#include <string.h>

void *memcpy(void *to, const void *from, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    /* Copying runs from the lowest address up, and a count of zero stores nothing. */
    while (count != 0) {
        *d++ = *s++;
        count--;
    }
    return to;
}
