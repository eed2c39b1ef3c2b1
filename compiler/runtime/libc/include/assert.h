/* Diagnostics. Included again, it follows the current state of NDEBUG. */
#undef assert

#ifdef NDEBUG
#define assert(expression) ((void)0)
#else
void _FDECL _assert_fail(const char *expression, const char *file, int line);
#define assert(expression) ((expression) ? (void)0 : _assert_fail(#expression, __FILE__, __LINE__))
#endif
