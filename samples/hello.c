/* A small program for a Rabbit board: sums the numbers below ten. */

int counter;

int add(int a, int b) {
    return a + b;
}

void main(void) {
    int i;
    for (i = 0; i < 10; i++) {
        counter = add(counter, i);
    }
}
