// Does nothing: what starting a program costs at the least, the floor the
// catalogue run's listings are measured against.
int main() { return 0; }
