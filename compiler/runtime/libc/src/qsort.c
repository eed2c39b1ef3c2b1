/* Sorting by heapsort: no recursion and no extra memory, which suits a small stack. */
#include <stdlib.h>

static void swap(char *a, char *b, size_t size)
{
    char t;
    while (size != 0) {
        t = *a;
        *a++ = *b;
        *b++ = t;
        size--;
    }
}

/* Moves the element at root down the heap of count elements until its children are not greater. */
static void sift(char *base, size_t root, size_t count, size_t size,
                 int (*compare)(const void *, const void *))
{
    size_t child;
    for (;;) {
        if (root >= count / 2) return;
        child = 2 * root + 1;
        if (child + 1 < count && compare(base + child * size, base + (child + 1) * size) < 0) child++;
        if (compare(base + root * size, base + child * size) >= 0) return;
        swap(base + root * size, base + child * size, size);
        root = child;
    }
}

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *))
{
    char *b = (char *)base;
    size_t i;
    if (count < 2 || size == 0) return;
    i = count / 2;
    while (i != 0) {
        i--;
        sift(b, i, count, size, compare);
    }
    i = count;
    while (i > 1) {
        i--;
        swap(b, b + i * size, size);
        sift(b, 0, i, size, compare);
    }
}
