/* The conversions of printf: d i u o x X c s p n % with the flags - + space # 0, a field width
   and a precision (either may be *), the length letters h l L, and the floating conversions
   f e E g G. A floating value is converted exactly: its binary value is turned into all of its
   decimal digits, which are then rounded to nearest with ties to even. */
#ifdef FORMAT_WITHOUT_FLOATING
#define _format _iformat
#endif
#include <stdarg.h>
#include <string.h>
#include "format.h"
#include "numeral.h"

#define LEFT 1
#define PLUS 2
#define SPACE 4
#define ALT 8
#define ZERO 16

struct output {
    _format_put put;
    void *sink;
    int count;
};

static void emit(struct output *o, char c)
{
    o->put(c, o->sink);
    o->count++;
}

static void repeat(struct output *o, char c, int n)
{
    while (n > 0) {
        emit(o, c);
        n--;
    }
}

/* Writes sign or prefix, padding and body in the order the flags ask. */
static void field(struct output *o, int flags, int width, const char *prefix, int zeros, const char *body,
                  int length)
{
    int pad = width - (int)strlen(prefix) - zeros - length;
    if ((flags & (LEFT | ZERO)) == 0) repeat(o, ' ', pad);
    while (*prefix != 0) emit(o, *prefix++);
    if ((flags & (LEFT | ZERO)) == ZERO) repeat(o, '0', pad);
    repeat(o, '0', zeros);
    while (length > 0) {
        emit(o, *body++);
        length--;
    }
    if ((flags & LEFT) != 0) repeat(o, ' ', pad);
}

static void integer(struct output *o, int flags, int width, int precision, int conversion, unsigned long value,
                    int negative)
{
    char digits[12];
    char prefix[3];
    const char *set = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned int base = 10;
    unsigned int small;
    int n = 0;
    int zeros;
    int nonzero = value != 0;
    if (conversion == 'o') base = 8;
    if (conversion == 'x' || conversion == 'X' || conversion == 'p') base = 16;
    while (value > 0xFFFFUL) {
        digits[11 - n] = set[(int)(value % base)];
        value /= base;
        n++;
    }
    small = (unsigned int)value;
    while (small != 0) {
        digits[11 - n] = set[small % base];
        small /= base;
        n++;
    }
    if (precision < 0)
        precision = 1;
    else
        flags &= ~ZERO;
    zeros = precision > n ? precision - n : 0;
    prefix[0] = 0;
    if (conversion == 'd' || conversion == 'i') {
        if (negative)
            strcpy(prefix, "-");
        else if ((flags & PLUS) != 0)
            strcpy(prefix, "+");
        else if ((flags & SPACE) != 0)
            strcpy(prefix, " ");
    } else if ((flags & ALT) != 0) {
        if (conversion == 'o' && zeros == 0 && (n == 0 || digits[12 - n] != '0')) zeros = 1;
        if ((conversion == 'x' || conversion == 'X') && nonzero) strcpy(prefix, conversion == 'x' ? "0x" : "0X");
    }
    field(o, flags, width, prefix, zeros, digits + 12 - n, n);
}

#ifndef FORMAT_WITHOUT_FLOATING
#define MAX_DIGITS 120
#include "decimal.h"

static int digit(int i) { return i >= 0 && i < nd ? digits[i] : 0; }

static int top_digit(void)
{
    int i = nd - 1;
    while (i >= 0 && digits[i] == 0) i--;
    return i;
}

/* Rounds to nearest, ties to even, keeping the digits from index cut on; those below become 0. */
static void round_at(int cut)
{
    int below, rest, up, i;
    if (cut <= 0) return;
    below = digit(cut - 1);
    rest = 0;
    for (i = 0; i < cut - 1 && i < nd; i++)
        if (digits[i] != 0) rest = 1;
    up = below > 5 || (below == 5 && (rest || (digit(cut) & 1) != 0));
    for (i = 0; i < cut && i < nd; i++) digits[i] = 0;
    if (!up) return;
    i = cut;
    for (;;) {
        if (i >= nd) {
            while (nd < i) digits[nd++] = 0;
            digits[nd++] = 1;
            return;
        }
        if (digits[i] == 9) {
            digits[i] = 0;
            i++;
        } else {
            digits[i]++;
            return;
        }
    }
}

/* Unpacks the bits of a single-precision value into the digit store; answers 1 for an infinity,
   2 for a NaN, else 0. */
static int unpack(unsigned long bits)
{
    int exponent = (int)((bits >> 23) & 0xFF);
    unsigned long mantissa = bits & 0x7FFFFFUL;
    int shift;
    nd = 0;
    fraction = 0;
    if (exponent == 0xFF) return mantissa != 0 ? 2 : 1;
    if (exponent == 0)
        shift = -149;
    else {
        mantissa |= 0x800000UL;
        shift = exponent - 150;
    }
    while (mantissa != 0) {
        digits[nd++] = (unsigned char)(mantissa % 10);
        mantissa /= 10;
    }
    if (nd == 0) return 0;
    while (shift > 0) {
        times(2);
        shift--;
    }
    while (shift < 0) {
        times(5);
        fraction++;
        shift++;
    }
    return 0;
}

/* The floating forms are written (o not NULL) or only measured: each piece answers its length. */
static int put(struct output *o, char c)
{
    if (o != NULL) emit(o, c);
    return 1;
}

/* The digits from index high down to index low. */
static int put_digits(struct output *o, int high, int low)
{
    int length = 0;
    for (; high >= low; high--) length += put(o, (char)('0' + digit(high)));
    return length;
}

/* The point, where digits follow it or the # flag keeps it, and `precision` digits from index
   high down. */
static int put_fraction(struct output *o, int high, int precision, int point)
{
    int length = 0;
    if (precision > 0 || point) length = put(o, '.');
    return length + put_digits(o, high, high - precision + 1);
}

/* The fixed form with `precision` fraction digits. */
static int fixed_form(struct output *o, int precision, int point)
{
    int length = put_digits(o, nd - 1 > fraction ? nd - 1 : fraction, fraction);
    return length + put_fraction(o, fraction - 1, precision, point);
}

/* The exponent form: the digit at index top, `precision` digits after it, the exponent. */
static int exponent_form(struct output *o, int top, int precision, int point, int upper)
{
    int x = top - fraction;
    /* One piece a statement: the operands of + may be written in either order. */
    int length = put_digits(o, top, top);
    length += put_fraction(o, top - 1, precision, point);
    length += put(o, upper ? 'E' : 'e');
    length += put(o, x < 0 ? '-' : '+');
    if (x < 0) x = -x;
    if (x >= 100) length += put(o, (char)('0' + x / 100));
    length += put(o, (char)('0' + x / 10 % 10));
    return length + put(o, (char)('0' + x % 10));
}

union float_bits {
    float value;
    unsigned long bits;
};

static void floating(struct output *o, int flags, int width, int precision, int conversion, double value)
{
    union float_bits u;
    const char *sign = "";
    int kind, top, x, length, form, p;
    int upper = conversion == 'E' || conversion == 'G';
    int point = (flags & ALT) != 0;
    u.value = (float)value;
    if ((u.bits & 0x80000000UL) != 0)
        sign = "-";
    else if ((flags & PLUS) != 0)
        sign = "+";
    else if ((flags & SPACE) != 0)
        sign = " ";
    kind = unpack(u.bits);
    if (kind != 0) {
        field(o, flags & ~ZERO, width, sign, 0, kind == 1 ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan"), 3);
        return;
    }
    if (precision < 0) precision = 6;
    form = conversion == 'f' ? 0 : 1;
    p = precision;
    top = 0;
    if (conversion == 'f') {
        round_at(fraction - p);
    } else {
        if (conversion == 'g' || conversion == 'G') {
            if (p == 0) p = 1;
            p--;
        }
        top = top_digit();
        if (top < 0)
            top = fraction; /* zero: exponent 0 */
        else {
            round_at(top - p);
            top = top_digit();
        }
        if (conversion == 'g' || conversion == 'G') {
            x = top - fraction;
            if (x >= -4 && x <= p) {
                form = 0;
                p = p - x;
            }
            if ((flags & ALT) == 0) {
                /* Trailing zeros go, and the point with them. */
                while (p > 0 && digit((form == 0 ? fraction : top) - p) == 0) p--;
            }
        }
    }
    length = (int)strlen(sign) + (form == 0 ? fixed_form(NULL, p, point) : exponent_form(NULL, top, p, point, upper));
    if ((flags & (LEFT | ZERO)) == 0) repeat(o, ' ', width - length);
    while (*sign != 0) emit(o, *sign++);
    if ((flags & (LEFT | ZERO)) == ZERO) repeat(o, '0', width - length);
    if (form == 0)
        fixed_form(o, p, point);
    else
        exponent_form(o, top, p, point, upper);
    if ((flags & LEFT) != 0) repeat(o, ' ', width - length);
}
#endif

int _format(_format_put put, void *sink, const char *format, va_list arguments)
{
    struct output o;
    int flags, width, precision, length, c;
    long signed_value;
    unsigned long value;
    const char *s;
    char ch;
    o.put = put;
    o.sink = sink;
    o.count = 0;
    while (*format != 0) {
        if (*format != '%') {
            emit(&o, *format++);
            continue;
        }
        format++;
        flags = 0;
        for (;;) {
            c = (unsigned char)*format;
            if (c == '-')
                flags |= LEFT;
            else if (c == '+')
                flags |= PLUS;
            else if (c == ' ')
                flags |= SPACE;
            else if (c == '#')
                flags |= ALT;
            else if (c == '0')
                flags |= ZERO;
            else
                break;
            format++;
        }
        width = 0;
        if (*format == '*') {
            width = va_arg(arguments, int);
            if (width < 0) {
                flags |= LEFT;
                width = -width;
            }
            format++;
        } else {
            width = read_number(&format, 3276);
        }
        precision = -1;
        if (*format == '.') {
            format++;
            precision = 0;
            if (*format == '*') {
                precision = va_arg(arguments, int);
                format++;
            } else {
                precision = read_number(&format, 3276);
            }
        }
        length = 0;
        if (*format == 'h' || *format == 'l' || *format == 'L') length = (unsigned char)*format++;
        c = (unsigned char)*format;
        if (c == 0) break;
        format++;
        switch (c) {
        case 'd':
        case 'i':
            if (length == 'l')
                signed_value = va_arg(arguments, long);
            else
                signed_value = va_arg(arguments, int);
            if (signed_value < 0)
                integer(&o, flags, width, precision, c, 0UL - (unsigned long)signed_value, 1);
            else
                integer(&o, flags, width, precision, c, (unsigned long)signed_value, 0);
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == 'l')
                value = va_arg(arguments, unsigned long);
            else
                value = va_arg(arguments, unsigned int);
            integer(&o, flags, width, precision, c, value, 0);
            break;
        case 'p':
            value = (unsigned int)va_arg(arguments, void *);
            integer(&o, flags & LEFT, width, 4, 'X', value, 0);
            break;
        case 'c':
            ch = (char)va_arg(arguments, int);
            field(&o, flags & LEFT, width, "", 0, &ch, 1);
            break;
        case 's':
            s = va_arg(arguments, const char *);
            if (s == NULL) s = "(null)";
            length = 0;
            while (s[length] != 0 && (precision < 0 || length < precision)) length++;
            field(&o, flags & LEFT, width, "", 0, s, length);
            break;
        case 'n':
            *va_arg(arguments, int *) = o.count;
            break;
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
#ifdef FORMAT_WITHOUT_FLOATING
            /* Taken, so that the arguments after it stay in place; nothing is written. */
            (void)va_arg(arguments, double);
#else
            floating(&o, flags, width, precision, c, va_arg(arguments, double));
#endif
            break;
        default:
            emit(&o, (char)c);
            break;
        }
    }
    return o.count;
}
