/* Returns the sum that main uses to build its total. */
int add(int a, int b) {
    return a + b;
}
