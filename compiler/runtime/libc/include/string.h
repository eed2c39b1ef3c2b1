/* Strings and memory blocks. */
#ifndef _STRING_H
#define _STRING_H

#ifndef NULL
#define NULL ((void *)0)
#endif

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned int size_t;
#endif

/* Names of the pointer types that library functions return: with them _FDECL qualifies the
   function, not the pointer it returns. */
#ifndef _VPTR
#define _VPTR
typedef void *_Vptr;
typedef char *_Cptr;
#endif

/* The two areas must not overlap; memmove is the one to use when they may. */
_Vptr _FDECL memcpy(void *to, const void *from, size_t count);
_Vptr _FDECL memmove(void *to, const void *from, size_t count);
_Vptr _FDECL memset(void *to, int value, size_t count);
int _FDECL memcmp(const void *a, const void *b, size_t count);
_Vptr _FDECL memchr(const void *block, int value, size_t count);

_Cptr _FDECL strcpy(char *to, const char *from);
/* Writes exactly count bytes: a shorter string is padded with zeros, but one of count or more
   characters leaves to without a terminating zero. */
_Cptr _FDECL strncpy(char *to, const char *from, size_t count);
_Cptr _FDECL strcat(char *to, const char *from);
/* The terminating zero comes on top of count, so to needs room for strlen(to) + count + 1 bytes. */
_Cptr _FDECL strncat(char *to, const char *from, size_t count);
int _FDECL strcmp(const char *a, const char *b);
int _FDECL strncmp(const char *a, const char *b, size_t count);
int _FDECL strcoll(const char *a, const char *b);
size_t _FDECL strxfrm(char *to, const char *from, size_t count);
_Cptr _FDECL strchr(const char *s, int c);
_Cptr _FDECL strrchr(const char *s, int c);
size_t _FDECL strspn(const char *s, const char *accept);
size_t _FDECL strcspn(const char *s, const char *reject);
_Cptr _FDECL strpbrk(const char *s, const char *accept);
_Cptr _FDECL strstr(const char *s, const char *find);
/* Writes zeros over separators in s and remembers its place between calls; passing NULL as s
   continues in the same string. */
_Cptr _FDECL strtok(char *s, const char *separators);
size_t _FDECL strlen(const char *s);
_Cptr _FDECL strerror(int number);

#endif
