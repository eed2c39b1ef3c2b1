/*
 * Integer helpers that work on their arguments alone and keep no state.
 */
#include "util.h"

int gcd(int a, int b) {
    /* The pair (84, 36) becomes (36, 12), then (12, 0), giving 12. */
    while (b != 0) {
        int rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

int clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

int checksum(const int *values, int count) {
    int i, sum = 0;
    /* A count of 0 or less skips the loop and returns 0. */
    for (i = 0; i < count; i++) sum += values[i] * (i + 1);
    return sum;
}
