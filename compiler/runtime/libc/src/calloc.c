/*
 * Allocates a zeroed array through malloc, refusing sizes whose product exceeds 16 bits.
 */
#include <stdlib.h>
#include <string.h>

void *calloc(size_t count, size_t size)
{
    void *block;
    if (size != 0 && count > 0xFFFFU / size) return NULL;
    block = malloc(count * size);
    if (block != NULL) memset(block, 0, count * size);
    return block;
}
