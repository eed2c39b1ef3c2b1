/* The decimal digits at *text, stepped over, read as a number that stops growing once it reaches
   limit: a limit of at most 3276 keeps it an int, however long the digits run. Shared by the
   formatter's field widths and precisions and strtod's exponents. */
static int read_number(const char **text, int limit)
{
    const char *p = *text;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < limit) value = value * 10 + (*p - '0');
        p++;
    }
    *text = p;
    return value;
}
