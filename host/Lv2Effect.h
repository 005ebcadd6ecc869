// An LV2 plug-in behind the effect record the rest of the host speaks to: lilv finds and
// instantiates it, and the record's requests become LV2 calls. Events become an input atom
// sequence and run() a block; the output sequence comes back through the host callback as
// the block's events; parameters are the control input ports in order; the bank chunk is the
// plug-in's state (its largest chunk property, the other properties kept as they were); the
// editor is the plug-in's X11 UI in the host's window, driven by its idle interface.
#pragma once

#include <cstdio>
#include <string>

#include "plugin/vst/aeffect.h"

namespace lv2host {

// True for an LV2 plug-in URI or the path of a bundle folder.
bool IsLv2Plugin(const std::string& path);

// The effect record of a new instance; null with the reason in `error`, and `refused` set
// when the plug-in itself refused to instantiate. The record lives until effClose.
AEffect* CreateLv2Effect(const std::string& path, audioMasterCallback host, std::string& error, bool& refused);

// The plug-in's LV2 description for scan: URI, class, ports and UIs. Only for a record
// CreateLv2Effect made.
void PrintLv2Description(AEffect* effect, std::FILE* out);

}  // namespace lv2host
