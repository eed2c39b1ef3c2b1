/* Totals twice() of four table values and returns that plus 1, from 70000 >> 16. */
int table[4] = {1, 2, 3, 4};
int add(int a, int b);
extern int twice(int v);
int total;
int main(void) {
    long big;
    int i;
    big = 70000L;
    for (i = 0; i < 4; i++) {
        int t = table[i];
        total = add(total, twice(t));
    }
    return total + (int)(big >> 16);
}
