// Editing the routing of one Velgate-Router program record from the command line, and
// describing it as a short list. The record is the plug-in's own (plugin/VSTPluginProgram.h),
// so the host needs no second copy of its layout.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "plugin/ValueMap.h"

// One route as --route and --unroute name it: IN:OUT, or IN:OUT@CH[,CH...].
struct RouteArgument {
  int input = 0;
  int output = 0;
  std::uint16_t channels = 0;  // bit k is channel k + 1; 0 sends on the input's channel
};

// One map as --map names it: IN:OUT=IL-IH:OL-OH[,curve=C][,drop][,switch].
struct MapArgument {
  int input = 0;
  int output = 0;
  ValueMap map;
};

// The maps of one program's routes, by cell (input * 128 + output); identity maps are not kept.
using ProgramMaps = std::map<int, ValueMap>;

// The route options in the order they are applied: a reset, the removals, the routes, the map
// removals, the maps, the name.
struct RouteEdits {
  bool clear = false;
  bool identity = false;
  std::vector<RouteArgument> unroutes;
  std::vector<RouteArgument> routes;
  std::vector<RouteArgument> unmaps;
  std::vector<MapArgument> maps;
  bool rename = false;
  std::string name;

  bool any() const {
    return clear || identity || !unroutes.empty() || !routes.empty() || !unmaps.empty() || !maps.empty() || rename;
  }
};

// Parses text for option (e.g. "--route"); channels are accepted only when allowChannels.
// On failure, error names the option and the argument.
bool parseRouteArgument(const std::string& option, const std::string& text, bool allowChannels, RouteArgument& route,
                        std::string& error);
// Checks a program name for --name: it must fit the record with its terminating zero.
bool checkProgramName(const std::string& name, std::string& error);

// Parses the text of --map. On failure, error names the option, the argument and the fault.
bool parseMapArgument(const std::string& text, MapArgument& map, std::string& error);

// Applies the edits; removing or clearing a route removes its map. False, with the program
// and maps unchanged and the reason in error, when a --map names a route the program does
// not have once the routes are applied.
bool applyRouteEdits(const RouteEdits& edits, VSTPluginProgram& program, ProgramMaps& maps, std::string& error);

// What differs from the identity routing, one route a line ("CC 1 -> CC 11 on channel 2"),
// a mapped route with its map ("CC 7 -> CC 7 on the input's channel, map 0-127 -> 127-0");
// empty when nothing does.
std::vector<std::string> describeRoutes(const VSTPluginProgram& program, const ProgramMaps& maps = {});
