// Prints velgate-host's --help from the option definitions velgate-host itself uses, so its
// manual page, written from this output at build time, always lists the options it takes.
#include <cstdio>

#include "host/CommandLine.h"

int main(int argc, char** argv) {
  HostOptions options;
  const ParseResult result = parseCommandLine(argc, argv, options);
  if (!result.ok) {
    std::fprintf(stderr, "velgate-host: %s\n", result.error.c_str());
    return 1;
  }
  std::fputs(result.help.c_str(), stdout);
  return 0;
}
