#include "toolkit/gui/context/SStaticData.h"

// Constructed before the shared object's load sequence fills it (that sequence is an
// ordinary static object, which runs after every object with an init priority).
SStaticData statdata __attribute__((init_priority(1000)));
