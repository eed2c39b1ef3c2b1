/* Character classes of 7-bit ASCII, by a table of class bits. */
#include <ctype.h>

#define UP 1
#define LO 2
#define DI 4
#define SP 8
#define PU 16
#define CT 32
#define HX 64
#define BL 128 /* the blank, printable but not graphic */

static const unsigned char classes[128] = {
    CT, CT, CT, CT, CT, CT, CT, CT, CT, CT | SP, CT | SP, CT | SP, CT | SP, CT | SP, CT, CT,
    CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT,
    SP | BL, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU,
    DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, DI | HX, PU, PU, PU, PU, PU, PU,
    PU, UP | HX, UP | HX, UP | HX, UP | HX, UP | HX, UP | HX, UP, UP, UP, UP, UP, UP, UP, UP, UP,
    UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, PU, PU, PU, PU, PU,
    PU, LO | HX, LO | HX, LO | HX, LO | HX, LO | HX, LO | HX, LO, LO, LO, LO, LO, LO, LO, LO, LO,
    LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, PU, PU, PU, PU, CT};

static int has(int c, int bits)
{
    if (c < 0 || c > 127) return 0;
    return (classes[c] & bits) != 0;
}

int isalnum(int c) { return has(c, UP | LO | DI); }
int isalpha(int c) { return has(c, UP | LO); }
int iscntrl(int c) { return has(c, CT); }
int isdigit(int c) { return has(c, DI); }
int isgraph(int c) { return has(c, UP | LO | DI | PU); }
int islower(int c) { return has(c, LO); }
int isprint(int c) { return has(c, UP | LO | DI | PU | BL); }
int ispunct(int c) { return has(c, PU); }
int isspace(int c) { return has(c, SP); }
int isupper(int c) { return has(c, UP); }
int isxdigit(int c) { return has(c, HX); }

int tolower(int c)
{
    if (has(c, UP)) return c + ('a' - 'A');
    return c;
}

int toupper(int c)
{
    if (has(c, LO)) return c - ('a' - 'A');
    return c;
}
