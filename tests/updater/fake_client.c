/* A stand-in client program whose only trait is the version note the build embeds. */
int main(void) { return 0; }
