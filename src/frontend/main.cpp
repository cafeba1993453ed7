// Program entry.
int mazerec_main(int argc, char** argv);

int main(int argc, char** argv) { return mazerec_main(argc, argv); }
