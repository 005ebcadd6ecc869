// Prints velgate-router-jack's --help from the option definitions the program itself uses, so
// its manual page, written from this output at build time, always lists the options it takes.
#include "jack/RouterOptions.h"

int main(int argc, char** argv) { return ParseRouterOptions(argc, argv).exitCode; }
