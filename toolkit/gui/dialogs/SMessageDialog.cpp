/*
 * Builds a hidden message window once, then refits it to each new text. The constructor makes the
 * window, cursor, fonts and children in that order, because each step uses what the one before
 * made. Every way of setting a message goes through SetMessage, which stores the texts first and
 * measures the stored copies afterwards. A click of OK comes back through ParseEvent to
 * CloseDialog, which clears the flag that RunModalLoop waits on, so the same path serves modal and
 * plain use.
 */
#include "toolkit/gui/dialogs/SMessageDialog.h"

#include "toolkit/gui/SCursor.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/gui/widgets/SLabel.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {
namespace {

constexpr int kInitialWidth = 320;
constexpr int kInitialHeight = 240;

// Built-in colour ids of the dialog's look.
constexpr int kWhite = 0;
constexpr int kOrange = 2;
constexpr int kGrey = 19;
constexpr int kBlack = 20;
constexpr int kLightSlate = 23;
constexpr int kSlate = 24;
constexpr int kDarkGrey = 26;

int Pixel(int id) { return statdata.GetColour(id); }

// The seven colours of SetColours, by id: normal, active and parent background, normal
// and active foreground, normal and active text.
void Colour(SControl* c, int bg, int bgActive, int parentBg, int fg, int fgActive, int text, int textActive) {
  c->SetColours(Pixel(bg), Pixel(bgActive), Pixel(parentBg), Pixel(fg), Pixel(fgActive), Pixel(text),
                Pixel(textActive));
}

// Works on a copy, so the dialog's own name stays as it is. The callers pass the buffer of the
// returned temporary, which lasts until the end of the statement that creates the child.
data::datastring<32, char> ChildName(const data::datastring<32, char>& dialogName, const char* suffix) {
  data::datastring<32, char> childName = dialogName;
  childName.Append(suffix);
  return childName;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

SMessageDialog::SMessageDialog() {
  // The record must exist before Create, which takes it along with numbers drawn from it.
  // SDialog's destructor deletes it after the children and the title font.
  globals = new SGlobals();
  data::datastring<32, char> dialogName;
  dialogName.Append("SDialog (ID ");
  dialogName.Append(16, "%i", globals->random.Integer());
  dialogName.Append(")");
  Create(globals, nullptr, static_cast<unsigned int>(globals->TakeControlCounter()), dialogName.buffer, kDialogStyle,
         0, 0, kInitialWidth, kInitialHeight, 0, false);

  cursor = new SCursor();
  cursor->window = window;
  cursor->CreateDefault();
  globals->cursor = cursor;

  // ParseEvent drops events whose type is not enabled here, so without this line OK would not
  // close the dialog.
  EnableEventHandler(kEventClick);
  Colour(this, kSlate, kSlate, kBlack, kOrange, kWhite, kWhite, kWhite);
  // Both fonts are made before CreateChildren, which hands them to the labels and the button.
  messageFont = new context::SDrawFont(7, false, false, false, nullptr);
  titleFont = new context::SDrawFont(10, true, false, false, nullptr);
  CreateChildren();
  Refresh();
}

// Places the children from the current window size. At 320 x 240 the message label covers y 40 to
// 190 and the button starts at x 140, y 200, which leaves a gap of 10 between them. ApplyLayout
// later replaces these sizes.
void SMessageDialog::CreateChildren() {
  const int w = windowRect.Width();
  const int h = windowRect.Height();

  titleLabel = new SLabel<false>(globals, this, static_cast<unsigned int>(globals->NextControlId()),
                                 ChildName(name, " - TitleLabel").buffer, 0, 10, 10, w - 20, 30, window, false);
  Colour(titleLabel, kSlate, kSlate, kBlack, kOrange, kOrange, kOrange, kOrange);
  titleLabel->SetLabel("", titleFont, 0);
  titleLabel->SetLabelColours(Pixel(kWhite), Pixel(kWhite));
  titleLabel->Show();
  Add(titleLabel);

  messageLabel = new SLabel<false>(globals, this, static_cast<unsigned int>(globals->NextControlId()),
                                   ChildName(name, " - MessageLabel").buffer, 0, 10, 40, w - 20, h - 90, window, false);
  Colour(messageLabel, kSlate, kSlate, kBlack, kOrange, kWhite, kWhite, kWhite);
  messageLabel->SetLabel("", messageFont, 0);
  messageLabel->SetLabelColours(Pixel(kWhite), Pixel(kWhite));
  messageLabel->Show();
  Add(messageLabel);

  okButton = new SButton<false>(globals, this, static_cast<unsigned int>(globals->NextControlId()),
                                ChildName(name, " - MessageButton").buffer, kStyleRounded, w / 2 - 20, h - 40, 40, 20,
                                window, false);
  Colour(okButton, kDarkGrey, kLightSlate, kSlate, kOrange, kBlack, kWhite, kWhite);
  okButton->SetLabel("OK", titleFont, 0);
  okButton->SetLabelColours(Pixel(kWhite), Pixel(kGrey));
  okButton->SetType(kButtonClick);
  okButton->SetHoverColours(Pixel(kLightSlate), Pixel(kLightSlate));
  // The click is delivered to the dialog, where ParseEvent compares the sender with okButton.
  okButton->AddEventListener(this, kEventClick);
  okButton->Show();
  Add(okButton);
}

SMessageDialog::~SMessageDialog() {
  // The labels draw with the fonts: they go before the fonts do.
  const threading::SToolkitGuard hold;
  // SDialog's destructor repeats these steps, but by then the child list is empty. They have to
  // run here too because messageFont goes before the base part is destroyed.
  cleaning.store(true);
  CleanUp();
  DestroyChildControls();
  titleLabel = nullptr;
  messageLabel = nullptr;
  okButton = nullptr;
  delete messageFont;
  messageFont = nullptr;
}

// The button is still used after CloseDialog; that works because closing hides the window and
// deletes no child.
void SMessageDialog::ParseEvent(SEvent* event) {
  if (event == nullptr || !EventHandled(event->type)) return;
  if (event->type != kEventClick || event->value != 1 || okButton == nullptr || event->sender != okButton) return;
  CloseDialog();
  if (capture.load() == okButton) okButton->MouseReleaseCapture();
  // The release of this press goes to a hidden window: without it the button would
  // stay pressed.
  if (okButton->input != nullptr) okButton->input->Reset();
}

// The wider of the two texts sets the width. A 200 x 39 message with a title 120 wide gives a 264
// x 167 dialog, labels 244 wide, a message height of 77 and the button at (112, 127). The button,
// 40 x 20, then has 112 on either side, 10 above it and 20 below.
SMessageDialog::Layout SMessageDialog::LayoutFor(const STextExtent& text, int titleTextWidth) {
  const int w = text.width > titleTextWidth ? text.width : titleTextWidth;
  return Layout{w + 64, text.height + 128, w + 44, text.height + 38, (w + 64) / 2 - 20, text.height + 88};
}

void SMessageDialog::ApplyTexts(const char* text, const char* caption) {
  message = OrEmpty(text);
  title = OrEmpty(caption);
  SetTitleText(title.buffer);
  if (titleLabel != nullptr) titleLabel->SetLabel(title);
  if (messageLabel != nullptr) {
    // Passes the label's present alignment back in, so a change made to it from outside survives a
    // new message.
    messageLabel->SetLabel(message, messageFont, messageLabel->alignment);
    messageLabel->Refresh();
  }
}

void SMessageDialog::ApplyLayout(const STextExtent& extent) {
  const Layout layout = LayoutFor(extent, MeasureLines(title.buffer, titleFont).width);
  // Both labels take the same width, so the shorter text gets as much room as the longer one.
  if (titleLabel != nullptr) titleLabel->SetSize(layout.titleWidth, 20);
  if (messageLabel != nullptr) messageLabel->SetSize(layout.titleWidth, layout.messageHeight);
  if (okButton != nullptr) {
    okButton->SetPosition(layout.buttonX, layout.buttonY);
    okButton->Refresh();
  }
  SetSize(layout.width, layout.height);
}

void SMessageDialog::SetMessage(const char* text, const char* caption) {
  // The texts go first: the layout measures message and title as stored, with null already turned
  // into an empty string.
  ApplyTexts(text, caption);
  ApplyLayout(MeasureLines(message.buffer, messageFont));
}

void SMessageDialog::ShowMessage(const char* text, const char* caption) {
  SetMessage(text, caption);
  ShowDialog();
}

int SMessageDialog::ShowModal(const char* text, const char* caption) {
  // The same layout as the other two, so that a long title is not cut off.
  ShowMessage(text, caption);
  // The loop is entered directly because ShowMessage has already shown the dialog.
  return RunModalLoop();
}

}  // namespace quil::gui
