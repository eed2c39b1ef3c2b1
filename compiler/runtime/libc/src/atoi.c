/*
 * Decimal conversions built on strtol; atoi narrows its long result to int.
 */
#include <stdlib.h>

int atoi(const char *s) { return (int)strtol(s, NULL, 10); }

long atol(const char *s) { return strtol(s, NULL, 10); }
