#include "toolkit/gui/SInfo.h"

#include <cstdio>

namespace quil::gui {

// Until message windows exist, the message goes to standard error, title first.
void SInfo(const char* message, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", message != nullptr ? message : "");
  std::fflush(stderr);
}

}  // namespace quil::gui
