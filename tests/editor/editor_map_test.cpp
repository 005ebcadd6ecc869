// The value-map page and the matrix's tooltip in a host's window: what the host changes in a
// route's map reaches both, and a drag on the page that the editor's close cuts short is
// still told to the host, once.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <string>

#include "editor/SButtonMatrix.h"
#include "editor/SMapPageLayout.h"
#include "plugin/SharedAccess.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/EditorCells.h"
#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/SToolTipData.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/gui/widgets/SSlider.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

// Cells are numbered input by input, 128 outputs each, so this one is 64 * 128 + 7 = 8199.
constexpr int kIn = 64, kOut = 7, kCell = kIn * 128 + kOut;

class EditorMap : public EditorTest {
 protected:
  // Routes kIn to kOut and makes it the current route, as a program a host loads would.
  void SelectRoute(AEffect* e) {
    VSTPluginProgram& program = Plugin(e).CurrentProgram();
    // Word 0 holds outputs 0 to 31, so output 7 is its bit 0x80. These stores bypass the editor,
    // which learns of them only through the program switch below.
    SharedStore(program.routes[kIn][0], program.routes[kIn][0] | (1u << kOut));
    SharedStore(program.selectedCell, std::int32_t{kCell});
    Dispatch(e, effSetProgram, 0, 0);  // a program switch refreshes everything
  }
  // Joins the tooltip's text objects, one per line, so a search can span two lines; other drawn
  // objects are skipped. The text is copied under the toolkit lock and stays valid after it. Empty
  // when there is no tooltip.
  static std::string MatrixTip(SPluginPanel& panel) {
    const quil::threading::SToolkitGuard hold;
    std::string text;
    if (panel.matrix->tooltip == nullptr) return text;
    for (const quil::gui::SDrawObject* object : panel.matrix->tooltip->objects) {
      const auto* const line = dynamic_cast<const quil::gui::STextObject*>(object);
      if (line != nullptr) text += std::string(line->text.buffer) + "\n";
    }
    return text;
  }
  // The slider is named by a pointer to member, so one helper reads any of the page's sliders
  // under the lock.
  static int PageValue(SPluginPanel& panel, quil::gui::SSlider* SMapPage::*slider) {
    const quil::threading::SToolkitGuard hold;
    return (panel.mapPage->*slider)->GetValue();
  }
};

TEST_F(EditorMap, TheTooltipAndThePageFollowAMapChangedOutsideTheEditor) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  SPluginPanel& panel = *Plugin(e).pluginEditor->panel;
  SelectRoute(e);
  EXPECT_TRUE(Eventually([&] { return MatrixTip(panel).find("Current route 64 -> 7:\nno map\n") != std::string::npos; }))
      << MatrixTip(panel);
  EXPECT_NE(MatrixTip(panel).find("orange: mapped"), std::string::npos) << "the legend names the mapped look";

  // inHigh keeps its default, which the tooltip below shows as 127. The output range is reversed,
  // so both ends differ from those of an unmapped route.
  ValueMap map;
  map.inLow = 10;
  map.outLow = 127;
  map.outHigh = 0;
  ASSERT_TRUE(Plugin(e).SetRouteMap(kCell, map));
  Plugin(e).setParameter(VSTPlugin::kRefreshSignal, 0.0f);  // a change from outside the editor, then the refresh
  EXPECT_TRUE(Eventually([&] { return MatrixTip(panel).find("map 10-127 -> 127-0\n") != std::string::npos; }))
      << MatrixTip(panel);
  EXPECT_TRUE(Eventually([&] { return PageValue(panel, &SMapPage::inLow) == 10; }));
  // Read without a wait: once inLow shows 10, the same refresh is expected to have set the other
  // sliders too.
  EXPECT_EQ(PageValue(panel, &SMapPage::outLow), 127);
  EXPECT_EQ(PageValue(panel, &SMapPage::outHigh), 0);
  EXPECT_EQ(PixelSoon(w, CellX(kIn), CellY(kOut), {192, 255, 0}), (std::vector<int>{192, 255, 0}));
  EXPECT_EQ(PixelSoon(w, CellX(kIn) - 2, CellY(kOut) - 2, {255, 128, 0}), (std::vector<int>{255, 128, 0}))
      << "the current node, mapped: an orange outline";
}

TEST_F(EditorMap, ADragTheCloseCutsShortIsToldToTheHostOnce) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  SPluginPanel& panel = *Plugin(e).pluginEditor->panel;
  SelectRoute(e);
  // The drag starts where the knob stands for 127, so the slider must hold that value first.
  ASSERT_TRUE(Eventually([&] { return PageValue(panel, &SMapPage::inHigh) == 127; }));
  PressAndRelease(mappage::kMapButton.CentreX(), mappage::kMapButton.CentreY());
  XSync(host_, False);
  ASSERT_TRUE(Eventually([&] {
    const quil::threading::SToolkitGuard hold;
    return panel.mapButton->GetValue() == 1;
  }));
  // Earlier steps may have told the host something already, so the counts below are compared with
  // this one.
  const int before = answers_.automations.load();
  // SliderX gives a position within the page; adding the page's origin makes it a window position,
  // and a screen one too, as the host window is at 0, 0.
  const auto x = [](int v) { return mappage::kPage.x + mappage::SliderX(mappage::kInHigh, 0, 127, v); };
  const int y = mappage::kPage.y + mappage::kInHigh.CentreY();
  XTestFakeMotionEvent(host_, -1, x(127), y, CurrentTime);
  XTestFakeButtonEvent(host_, 1, True, CurrentTime);
  // No release follows, so the slider is still being dragged when the editor closes.
  XTestFakeMotionEvent(host_, -1, x(90), y, CurrentTime);
  XSync(host_, False);
  EXPECT_TRUE(Eventually([&] { return Plugin(e).RouteMap(kCell).inHigh == 90; })) << "the drag edits as it goes";
  EXPECT_EQ(answers_.automations.load(), before) << "nothing told while the drag goes on";
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
  // Checked without a wait: the host must have been told by the time the close call returns.
  EXPECT_EQ(answers_.automations.load(), before + 1) << "the close tells the host of the drag once";
  // The button state belongs to the server, which later tests share, so the button must go up even
  // though the editor is gone.
  XTestFakeButtonEvent(host_, 1, False, CurrentTime);
  XSync(host_, False);
  EXPECT_EQ(Plugin(e).RouteMap(kCell).inHigh, 90);
  EXPECT_EQ(answers_.automations.load(), before + 1) << "and the release after it adds nothing";
}

}  // namespace
}  // namespace velgate::testing
