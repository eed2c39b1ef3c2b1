/* The sample library. */
int gcd(int a, int b);
int clamp(int value, int low, int high);
/* The sum of each value times its position, counted from 1. */
int checksum(const int *values, int count);
/* rotate.asm: the 16 bits turned left by four places. */
int rotate_left(int value);
