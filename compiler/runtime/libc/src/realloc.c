/*
 * Resizes a heap block in place when it and the free blocks after it suffice, and otherwise moves
 * it to a new one.
 */
#include <stdlib.h>
#include <string.h>

#include "heap.h"

void *realloc(void *pointer, size_t size)
{
    char *block;
    char *moved;
    unsigned int need, have;
    if (pointer == NULL) return malloc(size);
    if (size == 0) {
        free(pointer);
        return NULL;
    }
    need = _heap_need(size);
    if (need == 0) return NULL;
    block = (char *)pointer - HEADER;
    have = BLOCK_SIZE(block);
    /* Grow in place into the free blocks that follow. */
    *(unsigned int *)block &= ~IN_USE;
    _heap_join(block);
    *(unsigned int *)block |= IN_USE;
    if (BLOCK_SIZE(block) >= need) {
        _heap_trim(block, need);
        return pointer;
    }
    /* The join may have taken in free blocks; trimming back to the old size offers them to malloc
       again. */
    _heap_trim(block, have);
    moved = (char *)malloc(size);
    if (moved == NULL) return NULL;
    memcpy(moved, pointer, have - HEADER);
    free(pointer);
    return moved;
}
