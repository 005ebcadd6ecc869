// A widget that holds one value and a default it can be reset to.
#pragma once

namespace quil::gui {

template <typename T>
class SIValueHolder {
 public:
  T value{};
  T valueDef{};

  virtual ~SIValueHolder() = default;
  // Stores a different value and answers true; an equal one changes nothing. Widgets
  // that notify listeners read the flag; this base does not.
  virtual bool SetValue(T v, bool) {
    if (v == value) return false;
    value = v;
    return true;
  }
  virtual T GetValue() { return value; }
  virtual T GetValueDef() { return valueDef; }
  virtual bool ResetValue() { return SetValue(valueDef, true); }
  virtual void SetValueDef(T v) { valueDef = v; }
};

}  // namespace quil::gui
