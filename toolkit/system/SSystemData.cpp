#include "toolkit/system/SSystemData.h"

// Constructed before the shared object's load sequence fills it (that sequence is an
// ordinary static object, which runs after every object with an init priority).
SSystemData sd __attribute__((init_priority(1000)));
