/* Decimal text to floating values, correctly rounded (to nearest, ties to even). The digits are
   kept exactly as N / 10^fraction and halved or doubled until the integer part is the 24-bit
   mantissa; the digits left below the point decide the rounding. */
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#define MAX_SIGNIFICANT 40
#define MAX_DIGITS 200

union float_bits {
    float value;
    unsigned long bits;
};

#include "decimal.h"
#include "numeral.h"

/* Steps over a sign; *negative says whether it was a minus. */
static const char *read_sign(const char *p, int *negative)
{
    *negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    return p;
}

/* The integer part, or 0xFFFFFFFF when it has more than nine digits. */
static unsigned long integer_part(void)
{
    unsigned long value = 0;
    int i;
    if (nd - fraction > 9) return 0xFFFFFFFFUL;
    for (i = nd - 1; i >= fraction; i--) value = value * 10 + digits[i];
    return value;
}

static double make(int negative, unsigned long bits)
{
    union float_bits u;
    u.bits = bits | (negative ? 0x80000000UL : 0);
    return u.value;
}

static double infinity(int negative) { return make(negative, 0x7F800000UL); }

double strtod(const char *s, char **end)
{
    const char *p = s;
    int negative = 0, any = 0, sticky = 0, count = 0;
    int exponent_negative, e, i, c, below, rest, up;
    long decimal = 0;
    unsigned long mantissa;
    unsigned char significant[MAX_SIGNIFICANT];
    while (isspace((unsigned char)*p)) p++;
    p = read_sign(p, &negative);
    /* Significant digits, and the power of ten that scales them. */
    while (*p >= '0' && *p <= '9') {
        any = 1;
        c = (unsigned char)*p++;
        if (count == 0 && c == '0') continue;
        if (count < MAX_SIGNIFICANT)
            significant[count++] = (unsigned char)(c - '0');
        else {
            if (c != '0') sticky = 1;
            decimal++;
        }
    }
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            any = 1;
            c = (unsigned char)*p++;
            if (count == 0 && c == '0') {
                decimal--;
                continue;
            }
            if (count < MAX_SIGNIFICANT) {
                significant[count++] = (unsigned char)(c - '0');
                decimal--;
            } else if (c != '0') {
                sticky = 1;
            }
        }
    }
    if (!any) {
        if (end != NULL) *end = (char *)s;
        return 0;
    }
    if (*p == 'e' || *p == 'E') {
        const char *mark = p;
        p = read_sign(p + 1, &exponent_negative);
        if (*p >= '0' && *p <= '9') {
            /* 3276 and up is out of range unless thousands of digits came before. */
            long exponent = read_number(&p, 3276);
            decimal += exponent_negative ? -exponent : exponent;
        } else {
            p = mark;
        }
    }
    if (end != NULL) *end = (char *)p;
    if (count == 0) return make(negative, 0);
    /* The value is significant x 10^decimal, at least 10^(count - 1 + decimal). */
    if (count + decimal > 39) {
        errno = ERANGE;
        return infinity(negative);
    }
    if (count + decimal < -45) {
        errno = ERANGE;
        return make(negative, 0);
    }
    nd = 0;
    for (i = count - 1; i >= 0; i--) digits[nd++] = significant[i];
    fraction = 0;
    if (decimal > 0) {
        for (i = nd - 1; i >= 0; i--) digits[i + (int)decimal] = digits[i];
        for (i = 0; i < (int)decimal; i++) digits[i] = 0;
        nd += (int)decimal;
    } else {
        fraction = (int)-decimal;
    }
    /* value = mantissa x 2^e with 2^23 <= mantissa < 2^24, or a smaller one at the least e. */
    e = 0;
    while (integer_part() >= 0x1000000UL) {
        times(5);
        fraction++;
        e++;
    }
    while (integer_part() < 0x800000UL && e > -149) {
        times(2);
        e--;
    }
    mantissa = integer_part();
    below = fraction > 0 && fraction - 1 < nd ? digits[fraction - 1] : 0;
    rest = sticky;
    for (i = 0; i < fraction - 1 && i < nd; i++)
        if (digits[i] != 0) rest = 1;
    up = below > 5 || (below == 5 && (rest || (mantissa & 1) != 0));
    if (up) {
        mantissa++;
        if (mantissa == 0x1000000UL) {
            mantissa = 0x800000UL;
            e++;
        }
    }
    if (mantissa < 0x800000UL) {
        if (mantissa == 0) errno = ERANGE;
        return make(negative, mantissa); /* subnormal, e is -149 */
    }
    if (e > 104) {
        errno = ERANGE;
        return infinity(negative);
    }
    return make(negative, ((unsigned long)(e + 150) << 23) | (mantissa & 0x7FFFFFUL));
}

double atof(const char *s) { return strtod(s, NULL); }
