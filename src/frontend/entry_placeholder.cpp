// Temporary entry until the command line lands.
#include <cstdio>
__attribute__((weak)) int mazerec_main(int, char**) { std::puts("mazerec"); return 0; }
