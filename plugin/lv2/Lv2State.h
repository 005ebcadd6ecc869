// The state interface: the bank chunk (packed, see PackedBank.h) under one key and the
// current program under another, so a preset moves between the VST 2 and the LV2 build
// unchanged.
#pragma once

#include <lv2/state/state.h>

// The interface the descriptor's extension_data hands out.
const LV2_State_Interface* Lv2StateInterface();
