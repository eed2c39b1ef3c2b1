/* Formatted output to the program's output and into strings. */
#include <stdarg.h>
#include <stdio.h>
#include "format.h"

/* The callback through which _format delivers output. It keeps no state between characters, so
   both callers pass NULL as the sink and it is ignored here. */
static void to_output(char c, void *sink)
{
    (void)sink;
    _outchar(c);
}

int vprintf(const char *format, va_list arguments) { return _format(to_output, NULL, format, arguments); }

int printf(const char *format, ...)
{
    va_list arguments;
    int count;
    va_start(arguments, format);
    count = _format(to_output, NULL, format, arguments);
    va_end(arguments);
    return count;
}
