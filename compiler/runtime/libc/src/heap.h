/* The heap shared by malloc, free, calloc and realloc (each a module of its own, so that a program
   links only those it calls): the area from _heap_start to _heap_end that the start-up code
   reserves (HEAP_SIZE bytes). It is a row of blocks, each led by a word holding the block's size
   in bytes (header included, always even) with bit 0 set while the block is in use. */
#ifndef HEAP_H
#define HEAP_H

extern char _heap_start[], _heap_end[];

#define IN_USE 1
#define HEADER 2
#define MINIMUM 4 /* a header and one word */

#define BLOCK_SIZE(block) (*(unsigned int *)(block) & ~IN_USE)

extern char *_heap_limit; /* NULL until the heap is laid out */

/* Joins the free block with the free blocks right after it. */
void _heap_join(char *block);
/* Splits what the in-use block does not need beyond `need` bytes off as a free block. */
void _heap_trim(char *block, unsigned int need);
/* The block size that holds `size` bytes, 0 when none can. */
unsigned int _heap_need(unsigned int size);

#endif
