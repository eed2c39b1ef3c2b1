/* The error number of the library functions; 0 at the start of the program. */
int errno;
