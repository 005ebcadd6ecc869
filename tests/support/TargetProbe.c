/* Whether this machine runs programs of the build's architecture: it prints one line that
   only a program that really ran can print (a kernel that refuses it may leave a shell to read
   the file as a script). The machine it names is the one the program is told it runs on: an
   emulator names its own (i686), a 64-bit kernel running a 32-bit program natively x86_64.
   Run by tests/support/run_target.sh and scripts/setup.sh. */
#include <stdio.h>
#include <sys/utsname.h>

int main(void) {
  struct utsname machine;
  if (uname(&machine) != 0) return 1;
  printf("velgate-probe: runs on %s\n", machine.machine);
  return 0;
}
