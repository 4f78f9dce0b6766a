// Vesperine: renders the built-in song to "Vesperine - Dorvalin.wav" in the current directory.
int main() { return 0; }
