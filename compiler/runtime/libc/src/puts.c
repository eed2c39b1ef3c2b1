/* Output of characters and lines through _outchar. */
#include <stdio.h>

int putchar(int c)
{
    _outchar((char)c);
    return c & 0xFF;
}

int puts(const char *s)
{
    while (*s != 0) _outchar(*s++);
    _outchar('\n');
    return 0;
}
