// Base64 for the files real hosts save (Qt's with line breaks and indentation between the
// groups, GLib's in one line): decoding skips white space and stops at the padding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgate::testing {

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);
// False for a character that is not base64.
bool DecodeBase64(const std::string& text, std::vector<std::uint8_t>& out);

}  // namespace velgate::testing
