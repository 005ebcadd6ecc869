#pragma once

namespace quil::system {

// strtod in the C locale, whatever locale the host process has set: /proc texts always
// use '.' as the decimal point. end may be null.
double ParseDoubleC(const char* text, char** end);

}  // namespace quil::system
