/*
 * Turns X key symbols into toolkit codes so that keys with the same meaning look alike to a
 * control: main and keypad variants, or left and right modifiers, share one code. Runs of
 * consecutive symbols are handled by range checks, single keys come from a table, and the rest
 * pass through.
 */
#include "toolkit/gui/SKeyTable.h"

#include <X11/keysym.h>

namespace quil::gui {
namespace {

struct Entry {
  unsigned long symbol;
  int code;
  int category;
};

// The categories 3 and 4 written here must match kKeyCategoryModifier and kKeyCategoryEditing.
// Each symbol occurs once, so the order of the entries does not affect the result.
constexpr Entry kTable[] = {
    {XK_space, 32, 0},       {XK_KP_Space, 32, 0},     {XK_asterisk, 42, 0},    {XK_KP_Multiply, 42, 0},
    {XK_plus, 43, 0},        {XK_KP_Add, 43, 0},       {XK_comma, 44, 0},       {XK_KP_Separator, 44, 0},
    {XK_minus, 45, 0},       {XK_KP_Subtract, 45, 0},  {XK_period, 46, 0},      {XK_KP_Decimal, 46, 0},
    {XK_slash, 47, 0},       {XK_KP_Divide, 47, 0},    {XK_equal, 61, 0},       {XK_KP_Equal, 61, 0},
    {XK_Return, 0, 4},       {XK_KP_Enter, 0, 4},      {XK_Escape, 1, 4},       {XK_Tab, 2, 4},
    {XK_KP_Tab, 2, 4},       {XK_BackSpace, 3, 4},     {XK_Delete, 4, 4},       {XK_KP_Delete, 4, 4},
    {XK_Insert, 5, 4},       {XK_KP_Insert, 5, 4},     {XK_Up, 6, 4},           {XK_KP_Up, 6, 4},
    {XK_Down, 7, 4},         {XK_KP_Down, 7, 4},       {XK_Left, 8, 4},         {XK_KP_Left, 8, 4},
    {XK_Right, 9, 4},        {XK_KP_Right, 9, 4},      {XK_Prior, 10, 4},       {XK_KP_Prior, 10, 4},
    {XK_Next, 11, 4},        {XK_KP_Next, 11, 4},      {XK_Home, 12, 4},        {XK_KP_Home, 12, 4},
    {XK_End, 13, 4},         {XK_KP_End, 13, 4},       {XK_Caps_Lock, 14, 4},   {XK_Print, 15, 4},
    {XK_Pause, 16, 4},       {XK_Break, 16, 4},        {XK_Shift_L, 17, 3},     {XK_Shift_R, 17, 3},
    {XK_Control_L, 18, 3},   {XK_Control_R, 18, 3},    {XK_Alt_L, 19, 3},       {XK_Alt_R, 19, 3},
};

}  // namespace

SKeyCode MapKeySymbol(unsigned long keySymbol) {
  // 48 is the character code of '0', so XK_7 and XK_KP_7 both give 55.
  if (keySymbol >= XK_0 && keySymbol <= XK_9) return {static_cast<int>(48 + keySymbol - XK_0), 0};
  if (keySymbol >= XK_KP_0 && keySymbol <= XK_KP_9) return {static_cast<int>(48 + keySymbol - XK_KP_0), 0};
  if (keySymbol >= XK_F1 && keySymbol <= XK_F24) return {static_cast<int>(keySymbol), kKeyCategoryFunction};
  // These keep their own symbols as codes, so keypad F1 stays distinct from F1.
  if (keySymbol >= XK_KP_F1 && keySymbol <= XK_KP_F4) return {static_cast<int>(keySymbol), kKeyCategoryFunction};
  for (const Entry& e : kTable) {
    if (e.symbol == keySymbol) return {e.code, e.category};
  }
  return {static_cast<int>(keySymbol), kKeyCategoryCharacter};
}

}  // namespace quil::gui
