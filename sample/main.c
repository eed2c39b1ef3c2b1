/* The sample program: results of C, assembler and library routines, left in memory. */
#include "calc.h"
#include "util/util.h"

/* The build model defines it: 1 in Debug, 2 in Release. */
#ifndef VARIANT
#define VARIANT 0
#endif

int results[6];
int done;

void main(void) {
    results[0] = twice(21);
    results[1] = negate(table_sum());
    results[2] = gcd(84, 36);
    results[3] = clamp(250, 0, 100);
    results[4] = VARIANT * 100 + checksum(table, TABLE_SIZE);
    results[5] = rotate_left(0x1234);
    done = 0x55AA;
}
