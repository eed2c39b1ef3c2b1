/*
 * Releases a heap block by clearing its in-use bit and joining it forwards.
 */
#include <stdlib.h>

#include "heap.h"

void free(void *pointer)
{
    char *block;
    if (pointer == NULL) return;
    block = (char *)pointer - HEADER;
    if (block < _heap_start || block >= _heap_limit) return;
    *(unsigned int *)block &= ~IN_USE;
    _heap_join(block);
}
