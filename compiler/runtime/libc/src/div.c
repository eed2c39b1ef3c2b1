/* Quotient and remainder of ints; the division truncates toward zero, as the compiler's does. */
#include <stdlib.h>

div_t div(int numerator, int denominator)
{
    div_t r;
    r.quot = numerator / denominator;
    r.rem = numerator % denominator;
    return r;
}
