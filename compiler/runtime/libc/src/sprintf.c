/*
 * Formats into a caller's string: to_string stores each character and advances vsprintf's own
 * pointer through the sink, which leaves it where the terminating zero belongs.
 */
#include <stdarg.h>
#include <stdio.h>
#include "format.h"

static void to_string(char c, void *sink)
{
    char **at = (char **)sink;
    *(*at)++ = c;
}

int vsprintf(char *to, const char *format, va_list arguments)
{
    int count = _format(to_string, &to, format, arguments);
    *to = 0;
    return count;
}

int sprintf(char *to, const char *format, ...)
{
    va_list arguments;
    int count;
    va_start(arguments, format);
    count = vsprintf(to, format, arguments);
    va_end(arguments);
    return count;
}
