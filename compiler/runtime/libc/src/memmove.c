/* Block copy between blocks that may overlap. */
#include <string.h>

void *memmove(void *to, const void *from, size_t count)
{
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    /* Forward order suits a target at or below the source, or past its end. In between it would
       overwrite source bytes not yet read. */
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
