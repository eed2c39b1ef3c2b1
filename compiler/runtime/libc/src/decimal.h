/* The exact decimal digits of a value being converted, shared by the formatter and strtod: the
   integer N = digits[nd-1] .. digits[0] (least significant first) stands for N / 10^fraction.
   The includer defines MAX_DIGITS. */
static unsigned char digits[MAX_DIGITS];
static int nd, fraction;

/* N = N * k for k up to 5. */
static void times(int k)
{
    int i, v;
    int carry = 0;
    for (i = 0; i < nd; i++) {
        v = digits[i];
        v = v * k + carry;
        /* v is below 50: a few subtractions are quicker than a division. */
        carry = 0;
        while (v >= 10) {
            v -= 10;
            carry++;
        }
        digits[i] = (unsigned char)v;
    }
    if (carry != 0) digits[nd++] = (unsigned char)carry;
}
