// Whole-file reads and writes with readable errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
// Writes to a temporary file beside the target and renames it, so a failed write leaves no half file.
bool writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
