// The parents' tool program.
int main() { return 0; }
