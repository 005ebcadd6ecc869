// velgate-router-jack: Velgate-Router as a JACK MIDI client, for players without a DAW.
#include "jack/RouterApp.h"
#include "jack/RouterOptions.h"

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseRouterOptions(argc, argv);
  if (parsed.exit) return parsed.exitCode;
  return RunRouter(parsed.options);
}
