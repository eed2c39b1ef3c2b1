/* Formatted output. A board has no files: printf, puts and putchar write to the program's
   output (the debug link's printf window), one byte at a time through _outchar; sprintf and
   vsprintf write into a string. */
#ifndef _STDIO_H
#define _STDIO_H

#include <stdarg.h>

#ifndef NULL
#define NULL ((void *)0)
#endif

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned int size_t;
#endif

#define EOF (-1)

int _FDECL printf(const char *format, ...);
int _FDECL sprintf(char *to, const char *format, ...);
int _FDECL vprintf(const char *format, va_list arguments);
int _FDECL vsprintf(char *to, const char *format, va_list arguments);
int _FDECL putchar(int c);
int _FDECL puts(const char *s);

/* The low-level output of one byte, which every output function goes through. */
void _FDECL _outchar(char c);

#endif
