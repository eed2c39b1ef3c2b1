/*
 * Binary search of an array already sorted in the order compare defines.
 */
#include <stdlib.h>

void *bsearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *))
{
    const char *low = (const char *)base;
    const char *middle;
    int order;
    while (count != 0) {
        middle = low + (count / 2) * size;
        order = compare(key, middle);
        if (order == 0) return (void *)middle;
        if (order > 0) {
            low = middle + size;
            /* Of 6 elements the middle is index 3, which leaves 2 above it and 3 below. */
            count = count - count / 2 - 1;
        } else {
            count = count / 2;
        }
    }
    return NULL;
}
