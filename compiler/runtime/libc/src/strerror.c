/*
 * Maps error numbers to constant strings, with one shared text for unknown numbers.
 */
#include <errno.h>
#include <string.h>

char *strerror(int number)
{
    if (number == 0) return "No error";
    if (number == EDOM) return "Argument out of domain";
    if (number == ERANGE) return "Result out of range";
    return "Unknown error";
}
