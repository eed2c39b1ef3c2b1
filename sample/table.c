/*
 * Defines the shared table and adds up its entries: 3 + 1 + 4 + 1 + 5 = 14.
 */
#include "calc.h"

int table[TABLE_SIZE] = {3, 1, 4, 1, 5};

int table_sum(void) {
    int i, sum = 0;
    for (i = 0; i < TABLE_SIZE; i++) sum += table[i];
    return sum;
}
