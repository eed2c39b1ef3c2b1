/* HUGE_VAL: the infinity of the floating types. */
#include <stdlib.h>

const union _huge_value _huge_val = {0x7F800000UL};
