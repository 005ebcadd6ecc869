// The LV2 build's bank in the Turtle of a state as hosts save it (lilv's state files,
// Qtractor's sessions, Ardour's state folders): base64 in a string after its key, either the
// packed bank this build stores or the bank as it is, as earlier builds stored it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgate::testing {

// What precedes the value: the key and the opening quotes of a long string.
std::string Lv2PackedBankKey();
std::string Lv2RawBankKey();

// The bank, unpacked where it is packed; empty when the text holds neither key, or its value
// does not decode.
std::vector<std::uint8_t> Lv2StateBank(const std::string& turtle);

}  // namespace velgate::testing
