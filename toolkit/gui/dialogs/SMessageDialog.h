// The message window: a title line, a message of one or more lines and an "OK" button,
// sized to its text. It is created hidden; OK and the window manager's close request
// hide it again.
#pragma once

#include "toolkit/data/datastring.h"
#include "toolkit/gui/dialogs/SDialog.h"
#include "toolkit/gui/widgets/STextMeasure.h"

namespace quil::gui {

template <bool Variant>
class SLabel;
template <bool Variant>
class SButton;

class SMessageDialog : public SDialog {
 public:
  using String = data::datastring<32, char>;

  SLabel<false>* titleLabel = nullptr;     // child, owned through children
  SLabel<false>* messageLabel = nullptr;   // child, owned through children
  SButton<false>* okButton = nullptr;      // child, owned through children
  String message;
  String title;
  context::SDrawFont* messageFont = nullptr;  // owned

  // Builds the whole window, hidden: 320 x 240 until a message sizes it.
  SMessageDialog();
  ~SMessageDialog() override;

  // Closes the dialog on a click of OK (type 3, value 1 from okButton); ignores the rest.
  void ParseEvent(SEvent* event) override;

  // In all three the first text is the message and the second the title; null counts as
  // empty.
  virtual void ShowMessage(const char* text, const char* caption);
  // Sets texts and layout without showing the dialog.
  virtual void SetMessage(const char* text, const char* caption);
  // Sets texts and layout, shows the dialog and runs the modal loop.
  virtual int ShowModal(const char* text, const char* caption);

  using SDialog::ShowModal;

  // The dialog size, child sizes and button position for a message of the extent and a
  // title of the width.
  struct Layout {
    int width;
    int height;
    int titleWidth;
    int messageHeight;
    int buttonX;
    int buttonY;
  };
  static Layout LayoutFor(const STextExtent& text, int titleTextWidth);

 private:
  void CreateChildren();
  void ApplyTexts(const char* text, const char* caption);
  void ApplyLayout(const STextExtent& extent);
};

}  // namespace quil::gui
