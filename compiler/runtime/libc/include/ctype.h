/* Character classes of the 7-bit ASCII set; every other value is in no class. */
#ifndef _CTYPE_H
#define _CTYPE_H

int _FDECL _CTYPE_FCN isalnum(int c);
int _FDECL _CTYPE_FCN isalpha(int c);
int _FDECL _CTYPE_FCN iscntrl(int c);
int _FDECL _CTYPE_FCN isdigit(int c);
int _FDECL _CTYPE_FCN isgraph(int c);
int _FDECL _CTYPE_FCN islower(int c);
int _FDECL _CTYPE_FCN isprint(int c);
int _FDECL _CTYPE_FCN ispunct(int c);
int _FDECL _CTYPE_FCN isspace(int c);
int _FDECL _CTYPE_FCN isupper(int c);
int _FDECL _CTYPE_FCN isxdigit(int c);
int _FDECL _CTYPE_FCN tolower(int c);
int _FDECL _CTYPE_FCN toupper(int c);

#endif
