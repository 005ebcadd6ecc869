// The toolkit's key codes: X key symbols to the code and category KeyStateChanged gets.
#pragma once

namespace quil::gui {

inline constexpr int kKeyCategoryCharacter = 0;
inline constexpr int kKeyCategoryModifier = 3;
inline constexpr int kKeyCategoryEditing = 4;
inline constexpr int kKeyCategoryFunction = 5;

struct SKeyCode {
  int code;
  int category;
};

// Unknown symbols (letters included) come back unchanged with category 0.
SKeyCode MapKeySymbol(unsigned long keySymbol);

}  // namespace quil::gui
