/* The formatter behind printf and sprintf: writes the conversions of `format` one character at a
   time through `put`, which gets `sink` with each, and answers the count written. */
#include <stdarg.h>

typedef void (*_format_put)(char c, void *sink);

int _format(_format_put put, void *sink, const char *format, va_list arguments);
