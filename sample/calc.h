/* What the modules of the sample program share. */
#define TABLE_SIZE 5

extern int table[TABLE_SIZE];
int table_sum(void);

/* scale.asm */
int twice(int value);
int negate(int value);
