/* Pseudo-random numbers: the linear congruential generator of the C standard's example. */
#include <stdlib.h>

static unsigned long next = 1;

int rand(void)
{
    next = next * 1103515245UL + 12345UL;
    return (int)((unsigned int)(next >> 16) & 0x7FFF);
}

void srand(unsigned int seed) { next = seed; }
