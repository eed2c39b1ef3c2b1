/* Common definitions. */
#ifndef _STDDEF_H
#define _STDDEF_H

#ifndef NULL
#define NULL ((void *)0)
#endif

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned int size_t;
#endif

#ifndef _WCHAR_T
#define _WCHAR_T
typedef unsigned int wchar_t;
#endif

typedef int ptrdiff_t;

/* The member's address in a structure imagined at address 0 is its offset; no memory is read. */
#define offsetof(type, member) ((size_t) & (((type *)0)->member))

#endif
