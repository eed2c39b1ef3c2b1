/* The class bits of the character classes and the test every class function makes. */
#define UP 1
#define LO 2
#define DI 4
#define SP 8
#define PU 16
#define CT 32
#define HX 64
#define BL 128 /* the blank, printable but not graphic */


/* Nonzero when c, a 7-bit ASCII character, is in one of the classes of bits. */
int _ctype_has(int c, int bits);
