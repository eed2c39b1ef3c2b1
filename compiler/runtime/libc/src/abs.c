/* Integer arithmetic. Division truncates toward zero, as the compiler's does. */
#include <stdlib.h>

int abs(int n) { return n < 0 ? -n : n; }

long labs(long n) { return n < 0 ? -n : n; }

div_t div(int numerator, int denominator)
{
    div_t r;
    r.quot = numerator / denominator;
    r.rem = numerator % denominator;
    return r;
}

ldiv_t ldiv(long numerator, long denominator)
{
    ldiv_t r;
    r.quot = numerator / denominator;
    r.rem = numerator % denominator;
    return r;
}
