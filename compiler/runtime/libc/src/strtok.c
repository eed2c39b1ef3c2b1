/*
 * Splits a string in place by writing zeros over separators; the resume point is one static
 * pointer, so two strings cannot be split alternately.
 */
#include <string.h>

static char *next_token;

char *strtok(char *s, const char *separators)
{
    char *start;
    if (s == NULL) s = next_token;
    if (s == NULL) return NULL;
    s += strspn(s, separators);
    if (*s == 0) {
        next_token = NULL;
        return NULL;
    }
    start = s;
    s += strcspn(s, separators);
    if (*s != 0) {
        *s = 0;
        next_token = s + 1;
    } else {
        next_token = NULL;
    }
    return start;
}
