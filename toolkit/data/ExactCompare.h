#pragma once

namespace quil::data {

// Three-way comparison of two C strings for the file listings (modes -1, -5 and 15 give
// -1, 0 or 1; strcasecmp modes give its result):
//  -1  case-insensitive, character by character;
//  -5  as -1, but digits rank above every other character;
//  15  runs of digits compare by numeric value, above every other character;
//  0, 2, 4, ..., 14  any two strings are equal; any other mode: strcasecmp.
// The same pointer is equal to itself; a null lhs is less and a null rhs greater.
int ExactCompare(const char* lhs, const char* rhs, int mode);

}  // namespace quil::data
