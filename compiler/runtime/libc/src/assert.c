/*
 * Reports a failed assertion through printf, then ends the program with abort.
 */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

void _assert_fail(const char *expression, const char *file, int line)
{
    printf("Assertion failed: %s, file %s, line %d\n", expression, file, line);
    abort();
}
