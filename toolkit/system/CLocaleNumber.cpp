/*
 * Parses numbers independently of the process locale; the C locale object is made on the first
 * call and kept, with plain strtod as the fallback.
 */
#include "toolkit/system/CLocaleNumber.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace quil::system {

double ParseDoubleC(const char* text, char** end) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text, end);
  return strtod_l(text, end, cLocale);
}

}  // namespace quil::system
