// STUB: replaced by the command-line host.
int main() { return 0; }
