/* malloc and what the other heap functions share with it. Allocation takes the first free block
   that is large enough, after joining it with the free blocks that follow it. */
#include <stdlib.h>

#include "heap.h"

char *_heap_limit;

static char *heap_first(void)
{
    unsigned int total;
    if (_heap_limit == NULL) {
        /* An even total keeps bit 0 of the size word free for IN_USE. */
        total = (unsigned int)(_heap_end - _heap_start) & ~1;
        _heap_limit = _heap_start + total;
        /* The whole area starts as one free block. */
        if (total >= MINIMUM) *(unsigned int *)_heap_start = total;
    }
    return _heap_limit - _heap_start >= MINIMUM ? _heap_start : NULL;
}

void _heap_join(char *block)
{
    char *next;
    for (;;) {
        next = block + BLOCK_SIZE(block);
        if (next >= _heap_limit || (*(unsigned int *)next & IN_USE) != 0) return;
        *(unsigned int *)block += BLOCK_SIZE(next);
    }
}

void _heap_trim(char *block, unsigned int need)
{
    unsigned int size = BLOCK_SIZE(block);
    /* The subtraction is unsigned, so need must not exceed size. A remainder of 2 bytes could hold
       only a header and stays with the block. */
    if (size - need >= MINIMUM) {
        *(unsigned int *)(block + need) = size - need;
        *(unsigned int *)block = need | IN_USE;
    }
}

unsigned int _heap_need(unsigned int size)
{
    /* The limit keeps the rounding and the header from wrapping past 16 bits, and leaves 0 to mean
       failure. */
    if (size > 0xFFF0U) return 0;
    if (size == 0) size = 1;
    /* A request of 5 bytes is rounded to 6 and takes 8 with its header. */
    return ((size + 1) & ~1) + HEADER;
}

void *malloc(size_t size)
{
    unsigned int need = _heap_need(size);
    char *block = heap_first();
    if (need == 0) return NULL;
    while (block != NULL && block < _heap_limit) {
        if ((*(unsigned int *)block & IN_USE) == 0) {
            /* free joins forwards only, so a block freed after the one before it is merged here,
               before the size is tested. */
            _heap_join(block);
            if (BLOCK_SIZE(block) >= need) {
                *(unsigned int *)block |= IN_USE;
                _heap_trim(block, need);
                return block + HEADER;
            }
        }
        block += BLOCK_SIZE(block);
    }
    return NULL;
}
