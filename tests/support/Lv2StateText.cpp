/*
 * Finds the bank by searching the text for its key, without parsing the Turtle. Lv2StateBank looks
 * for the packed key first and then for the raw one; ValueAfter cuts out the quoted string and
 * decodes it.
 */
#include "tests/support/Lv2StateText.h"

#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/PackedBank.h"
#include "tests/support/Base64.h"

namespace velgate::testing {

namespace {

// The base64 after a key, as a long string ("""...""", which lilv writes for text with line
// breaks) or a short one.
bool ValueAfter(const std::string& turtle, const std::string& uri, std::vector<std::uint8_t>& bytes) {
  const std::string key = "<" + uri + "> \"";
  const std::size_t at = turtle.find(key);
  if (at == std::string::npos) return false;
  std::size_t start = at + key.size();
  std::string close = "\"";
  // The key already took one quote, so two more mean a long string. An empty short string has only
  // one more and is not mistaken for it.
  if (turtle.compare(start, 2, "\"\"") == 0) {
    start += 2;
    close = "\"\"\"";
  }
  const std::size_t end = turtle.find(close, start);
  return end != std::string::npos && DecodeBase64(turtle.substr(start, end - start), bytes);
}

}  // namespace

std::string Lv2PackedBankKey() { return std::string("<") + kLv2StatePackedBankUri + "> \"\"\""; }
std::string Lv2RawBankKey() { return std::string("<") + kLv2StateBankUri + "> \"\"\""; }

std::vector<std::uint8_t> Lv2StateBank(const std::string& turtle) {
  std::vector<std::uint8_t> bytes;
  if (ValueAfter(turtle, kLv2StatePackedBankUri, bytes)) {
    std::vector<std::uint8_t> bank;
    // Once the packed value has decoded, its result is final: a failure to unpack gives an empty
    // bank and the raw key is not tried.
    return UnpackBank(bytes.data(), bytes.size(), bank) ? bank : std::vector<std::uint8_t>{};
  }
  if (ValueAfter(turtle, kLv2StateBankUri, bytes)) return bytes;
  return {};
}

}  // namespace velgate::testing
