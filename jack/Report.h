// What the router says to its terminal: one line, named after the program, on stderr.
#pragma once

#include <cstdio>
#include <string>

inline void Report(const std::string& text) { std::fprintf(stderr, "velgate-router-jack: %s\n", text.c_str()); }
