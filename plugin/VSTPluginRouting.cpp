// Placeholder until the routing engine lands.
#include "plugin/VSTPlugin.h"

VstInt32 VSTPlugin::processEvents(VstEvents*) { return 0; }
void VSTPlugin::process(float**, float**, VstInt32) {}
void VSTPlugin::processReplacing(float**, float**, VstInt32) {}
void VSTPlugin::setSampleRate(float rate) { SPlugin::setSampleRate(rate); }
void VSTPlugin::setBlockSize(VstInt32 size) { SPlugin::setBlockSize(size); }
void VSTPlugin::midiInProcess() {}
void VSTPlugin::midiPostProcess() {}
void VSTPlugin::edit() {}
