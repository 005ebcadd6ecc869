#include "toolkit/gui/XConnection.h"

Display* dps = nullptr;
std::atomic<Display*> dp{nullptr};
