// songtool: inspects and renders song images.
int main() { return 0; }
