/* Integer conversions of strings. */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

/* The result 99 is above the largest base, 36, so a character that is no digit ends the number in
   every base. */
static int digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

/* The magnitude of the number that s starts with; *end is where it stops (s when there is no
   number). Sets *negative for a minus sign and *overflow when the magnitude exceeds ULONG_MAX. */
static unsigned long magnitude(const char *s, char **end, int base, int *negative, int *overflow)
{
    const char *p = s;
    unsigned long value = 0;
    unsigned long limit;
    int any = 0;
    int d;
    *negative = 0;
    *overflow = 0;
    while (isspace((unsigned char)*p)) p++;
    if (*p == '-') {
        *negative = 1;
        p++;
    } else if (*p == '+') {
        p++;
    }
    /* The prefix counts only when a hexadecimal digit follows it. "0xg" is read as the number 0,
       and *end is left at the x. */
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        digit_value((unsigned char)p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (end != NULL) *end = (char *)s;
        return 0;
    }
    limit = ULONG_MAX / (unsigned long)base;
    for (;;) {
        d = digit_value((unsigned char)*p);
        if (d >= base) break;
        any = 1;
        /* The first test guards the multiplication, the second the addition. With a 32-bit long
           and base 10, limit is 429496729: 4294967295 is still accepted, but for 4294967296 the
           product 4294967290 exceeds ULONG_MAX - 6. Digits are consumed even after an overflow, so
           *end lands behind the whole number. */
        if (value > limit || value * (unsigned long)base > ULONG_MAX - (unsigned long)d) {
            *overflow = 1;
        } else {
            value = value * (unsigned long)base + (unsigned long)d;
        }
        p++;
    }
    if (end != NULL) *end = (char *)(any ? p : s);
    if (!any) *negative = 0;
    return value;
}

long strtol(const char *s, char **end, int base)
{
    int negative, overflow;
    unsigned long value = magnitude(s, end, base, &negative, &overflow);
    if (negative) {
        if (overflow || value > 2147483648UL) {
            errno = ERANGE;
            return LONG_MIN;
        }
        /* This magnitude is one more than a 32-bit long can hold, so it cannot be cast first and
           negated afterwards. */
        if (value == 2147483648UL) return LONG_MIN;
        return -(long)value;
    }
    if (overflow || value > 2147483647UL) {
        errno = ERANGE;
        return LONG_MAX;
    }
    return (long)value;
}

unsigned long strtoul(const char *s, char **end, int base)
{
    int negative, overflow;
    unsigned long value = magnitude(s, end, base, &negative, &overflow);
    if (overflow) {
        errno = ERANGE;
        return ULONG_MAX;
    }
    /* A minus sign negates modulo ULONG_MAX + 1, so "-1" gives ULONG_MAX without an error. */
    return negative ? 0UL - value : value;
}
