// Editing the routing of one Velgate-Router program record from the command line, and
// describing it as a short list. The record is the plug-in's own (plugin/VSTPluginProgram.h),
// so the host needs no second copy of its layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"

// One route as --route and --unroute name it: IN:OUT, or IN:OUT@CH[,CH...].
struct RouteArgument {
  int input = 0;
  int output = 0;
  std::uint16_t channels = 0;  // bit k is channel k + 1; 0 sends on the input's channel
};

// The route options in the order they are applied: a reset, the removals, the routes, the name.
struct RouteEdits {
  bool clear = false;
  bool identity = false;
  std::vector<RouteArgument> unroutes;
  std::vector<RouteArgument> routes;
  bool rename = false;
  std::string name;

  bool any() const { return clear || identity || !unroutes.empty() || !routes.empty() || rename; }
};

// Parses text for option (e.g. "--route"); channels are accepted only when allowChannels.
// On failure, error names the option and the argument.
bool parseRouteArgument(const std::string& option, const std::string& text, bool allowChannels, RouteArgument& route,
                        std::string& error);
// Checks a program name for --name: it must fit the record with its terminating zero.
bool checkProgramName(const std::string& name, std::string& error);

void applyRouteEdits(const RouteEdits& edits, VSTPluginProgram& program);

// What differs from the identity routing, one route a line ("CC 1 -> CC 11 on channel 2");
// empty when nothing does.
std::vector<std::string> describeRoutes(const VSTPluginProgram& program);
