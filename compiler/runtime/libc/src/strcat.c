/* Appending a string. */
#include <string.h>

char *strcat(char *to, const char *from)
{
    char *d = to;
    while (*d != 0) d++;
    /* The terminating zero is copied too, and copying it ends the loop. */
    while ((*d++ = *from++) != 0)
        ;
    return to;
}
