/* General utilities: conversions, the heap, sorting and searching, pseudo-random numbers,
   integer arithmetic and the end of the program. The heap lies between _heap_start and
   _heap_end, which the start-up code reserves (HEAP_SIZE bytes below the stack). */
#ifndef _STDLIB_H
#define _STDLIB_H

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

#ifndef _WCHAR_T
#define _WCHAR_T
typedef unsigned int wchar_t;
#endif

typedef struct {
    int quot;
    int rem;
} div_t;

typedef struct {
    long quot;
    long rem;
} ldiv_t;

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767
#define MB_CUR_MAX 1

/* The infinity of the floating types (returned by strtod on overflow). */
extern const union _huge_value {
    unsigned long bits;
    double value;
} _huge_val;
#define HUGE_VAL (_huge_val.value)

double _FDECL atof(const char *s);
int _FDECL atoi(const char *s);
long _FDECL atol(const char *s);
double _FDECL strtod(const char *s, char **end);
long _FDECL strtol(const char *s, char **end, int base);
unsigned long _FDECL strtoul(const char *s, char **end, int base);

int _FDECL rand(void);
void _FDECL srand(unsigned int seed);

_Vptr _FDECL malloc(size_t size);
_Vptr _FDECL calloc(size_t count, size_t size);
_Vptr _FDECL realloc(void *block, size_t size);
void _FDECL free(void *block);

void _FDECL abort(void);
void _FDECL exit(int status);

_Vptr _FDECL bsearch(const void *key, const void *base, size_t count, size_t size,
                     int (*compare)(const void *, const void *));
void _FDECL qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));

int _FDECL abs(int n);
long _FDECL labs(long n);
div_t _FDECL div(int numerator, int denominator);
ldiv_t _FDECL ldiv(long numerator, long denominator);

#endif
