// A message for the user that does not wait for an answer.
#pragma once

namespace quil::gui {

void SInfo(const char* message, const char* title);

}  // namespace quil::gui
