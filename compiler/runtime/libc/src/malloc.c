/* The heap: the area from _heap_start to _heap_end that the start-up code reserves (HEAP_SIZE
   bytes). It is a row of blocks, each led by a word holding the block's size in bytes (header
   included, always even) with bit 0 set while the block is in use. Allocation takes the first
   free block that is large enough, after joining it with the free blocks that follow it. */
#include <stdlib.h>
#include <string.h>

extern char _heap_start[], _heap_end[];

#define IN_USE 1
#define HEADER 2
#define MINIMUM 4 /* a header and one word */

static char *heap_limit; /* NULL until the heap is laid out */

static unsigned int block_size(char *block) { return *(unsigned int *)block & ~IN_USE; }

static char *heap_first(void)
{
    unsigned int total;
    if (heap_limit == NULL) {
        total = (unsigned int)(_heap_end - _heap_start) & ~1;
        heap_limit = _heap_start + total;
        if (total >= MINIMUM) *(unsigned int *)_heap_start = total;
    }
    return heap_limit - _heap_start >= MINIMUM ? _heap_start : NULL;
}

/* Joins the free block with the free blocks right after it. */
static void join(char *block)
{
    char *next;
    for (;;) {
        next = block + block_size(block);
        if (next >= heap_limit || (*(unsigned int *)next & IN_USE) != 0) return;
        *(unsigned int *)block += block_size(next);
    }
}

/* Splits what the in-use block does not need beyond `need` bytes off as a free block. */
static void trim(char *block, unsigned int need)
{
    unsigned int size = block_size(block);
    if (size - need >= MINIMUM) {
        *(unsigned int *)(block + need) = size - need;
        *(unsigned int *)block = need | IN_USE;
    }
}

static unsigned int needed(size_t size)
{
    if (size > 0xFFF0U) return 0;
    if (size == 0) size = 1;
    return ((size + 1) & ~1) + HEADER;
}

void *malloc(size_t size)
{
    unsigned int need = needed(size);
    char *block = heap_first();
    if (need == 0) return NULL;
    while (block != NULL && block < heap_limit) {
        if ((*(unsigned int *)block & IN_USE) == 0) {
            join(block);
            if (block_size(block) >= need) {
                *(unsigned int *)block |= IN_USE;
                trim(block, need);
                return block + HEADER;
            }
        }
        block += block_size(block);
    }
    return NULL;
}

void free(void *pointer)
{
    char *block;
    if (pointer == NULL) return;
    block = (char *)pointer - HEADER;
    if (block < _heap_start || block >= heap_limit) return;
    *(unsigned int *)block &= ~IN_USE;
    join(block);
}

void *calloc(size_t count, size_t size)
{
    void *block;
    if (size != 0 && count > 0xFFFFU / size) return NULL;
    block = malloc(count * size);
    if (block != NULL) memset(block, 0, count * size);
    return block;
}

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
    need = needed(size);
    if (need == 0) return NULL;
    block = (char *)pointer - HEADER;
    have = block_size(block);
    /* Grow in place into the free blocks that follow. */
    *(unsigned int *)block &= ~IN_USE;
    join(block);
    *(unsigned int *)block |= IN_USE;
    if (block_size(block) >= need) {
        trim(block, need);
        return pointer;
    }
    trim(block, have);
    moved = (char *)malloc(size);
    if (moved == NULL) return NULL;
    memcpy(moved, pointer, have - HEADER);
    free(pointer);
    return moved;
}
