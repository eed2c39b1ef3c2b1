/* Variable arguments. Arguments are pushed from the last to the first, so each further one lies
   above the one before it; every argument takes a whole number of 2-byte slots (a char or short
   is widened to int, a float stays 4 bytes as double is). A one-byte named parameter is the high
   byte of its slot. */
#ifndef _STDARG_H
#define _STDARG_H

typedef char *va_list;

#define _VA_SLOT(n) (((n) + 1) & ~1)

#define va_start(ap, last) ((ap) = (va_list) & (last) + (sizeof(last) == 1 ? 1 : _VA_SLOT(sizeof(last))))
#define va_arg(ap, type) (*(type *)(((ap) += _VA_SLOT(sizeof(type))) - _VA_SLOT(sizeof(type))))
#define va_end(ap) ((void)0)

#endif
