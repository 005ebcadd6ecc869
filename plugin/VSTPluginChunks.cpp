// Placeholder until state chunks land.
#include "plugin/VSTPlugin.h"

VstInt32 VSTPlugin::getChunk(void**, bool) { return 0; }
VstInt32 VSTPlugin::setChunk(void*, VstInt32, bool) { return 0; }
int VSTPluginProgramBank::readBank(const void*, long) { return 0; }
int VSTPluginProgramBank::readProgram(const void*, long, int) { return 0; }
