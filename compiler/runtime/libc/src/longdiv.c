/* Quotient and remainder of longs; the division truncates toward zero, as the compiler's does. */
#include <stdlib.h>

ldiv_t ldiv(long numerator, long denominator)
{
    ldiv_t r;
    r.quot = numerator / denominator;
    r.rem = numerator % denominator;
    return r;
}
