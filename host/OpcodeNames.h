// Readable names of the request codes, for traces.
#pragma once

#include <string>

#include "plugin/vst/aeffect.h"

std::string hostOpcodeName(VstInt32 opcode);    // audioMaster... requests of a plug-in
std::string effectOpcodeName(VstInt32 opcode);  // eff... requests of the host
