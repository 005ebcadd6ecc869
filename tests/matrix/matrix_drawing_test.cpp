// How the matrix paints its layers: the node look and the cell geometry, the port labels,
// the highlight strips and their repair, batched drawing against one request per shape,
// and how few requests a full redraw of a full grid takes.
#include "tests/matrix/MatrixFixture.h"  // first: gtest before Xlib

#include <random>

#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"

namespace velgate::testing {
namespace {


TEST_F(MatrixTest, NodesAndCellsPixelByPixel) {
  const unsigned long kBlack = Rgb(0, 0, 0);
  const unsigned long blue = Rgb(0, 0, 255);
  const unsigned long grey = Rgb(128, 128, 128);
  const unsigned long lime = Rgb(192, 255, 0);

  // Nothing connected, labels off: the background colour everywhere.
  EXPECT_EQ(Compose().Count(kBlack, 0, 0, 512, 512), 512 * 512);

  Connect(0, 0);
  Connect(127, 127);
  Connect(64, 7);
  matrix_->currentNode = 64 * 128 + 7;
  matrix_->DrawAll();
  const Pixels p = Compose();
  struct Case {
    const char* what;
    int x, y;
    unsigned long pixel;
  };
  const Case cases[] = {
      {"cell (0, 0) outline corner", 0, 0, grey},
      {"cell (0, 0) outline far corner", 3, 3, grey},
      {"cell (0, 0) fill", 1, 1, blue},
      {"cell (0, 0) fill", 2, 2, blue},
      {"right of cell (0, 0)", 4, 0, kBlack},
      {"below cell (0, 0)", 0, 4, kBlack},
      {"cell (127, 127) ends at 511", 511, 511, grey},
      {"cell (127, 127) starts at 508", 508, 508, grey},
      {"cell (127, 127) fill", 509, 510, blue},
      {"before cell (127, 127)", 507, 507, kBlack},
      {"current node outline", 256, 28, lime},
      {"current node fill", 257, 29, lime},
  };
  for (const Case& c : cases) EXPECT_EQ(p.At(c.x, c.y), c.pixel) << c.what;
  EXPECT_EQ(p.Count(lime, 256, 28, 260, 32), 16);
  EXPECT_EQ(p.Count(kBlack, 0, 0, 512, 512), 512 * 512 - 3 * 16);

  // The window shows the compose layer.
  Pump();
  EXPECT_EQ(Pixels(display_, matrix_->window, 512, 512), p);

  // The current node moves from A to B: A turns back into a plain node.
  Connect(1, 1);
  matrix_->currentNode = 128 + 1;
  matrix_->RefreshArea(64 * 128 + 7);
  matrix_->RefreshArea(128 + 1);
  Pump();
  const Pixels moved = Compose();
  EXPECT_EQ(moved.At(257, 29), blue);
  EXPECT_EQ(moved.At(256, 28), grey);
  EXPECT_EQ(moved.Count(lime, 4, 4, 8, 8), 16);
}

TEST_F(MatrixTest, PortLabelsAppearWithTheNextFullRedraw) {
  const unsigned long label = Rgb(77, 81, 84);
  matrix_->showLabels = true;
  matrix_->DrawLabels();
  Pump();
  EXPECT_EQ(Compose().Count(label, 0, 0, 512, 512), 0) << "DrawLabels alone leaves the compose layer";
  const Pixels background = Background();
  EXPECT_GT(background.Count(label, 265, 30, 512, 70), 50) << "I N P O R T S";
  EXPECT_GT(background.Count(label, 40, 220, 80, 440), 50) << "O U T P O R T S";

  matrix_->DrawAll();
  const Pixels shown = Compose();
  EXPECT_EQ(shown, background);

  matrix_->showLabels = false;
  matrix_->DrawLabels();
  matrix_->DrawAll();
  EXPECT_EQ(Compose().Count(label, 0, 0, 512, 512), 0);
}

TEST_F(MatrixTest, HighlightStripsAndTheirRepair) {
  const unsigned long high = Rgb(128, 64, 0);
  const unsigned long blue = Rgb(0, 0, 255);
  matrix_->showLabels = true;
  matrix_->DrawLabels();
  Connect(10, 5);   // on row 5
  Connect(4, 100);  // on column 4
  matrix_->DrawAll();
  const Pixels plain = Compose();

  // Over the label text: row 8 crosses "I N P O R T S", column 66 too.
  struct Move {
    int column, row;
  };
  const Move moves[] = {{3, 5}, {4, 5}, {66, 8}, {-1, -1}};
  for (const Move& m : moves) {
    matrix_->previousHighlightColumn = matrix_->highlightColumn;
    matrix_->previousHighlightRow = matrix_->highlightRow;
    matrix_->highlightColumn = m.column;
    matrix_->highlightRow = m.row;
    matrix_->DrawHighlight();
    const Pixels p = Compose();
    if (m.column < 0) {
      EXPECT_EQ(p, plain) << "the label pixels come back when the highlight leaves";
      continue;
    }
    // Empty cells of both strips in the highlight colour, nodes on top of them.
    const int nodesOnRow = m.row == 5 ? 1 : 0;
    const int nodesOnColumn = m.column == 4 ? 1 : 0;
    EXPECT_EQ(p.Count(high, 0, m.row * 4, 512, m.row * 4 + 4), 512 * 4 - 16 * nodesOnRow)
        << m.column << "," << m.row;
    EXPECT_EQ(p.Count(high, m.column * 4, 0, m.column * 4 + 4, 512), 512 * 4 - 16 * nodesOnColumn)
        << m.column << "," << m.row;
    if (m.row == 5) {
      EXPECT_EQ(p.At(41, 21), blue);
    }
    if (m.column == 4) {
      EXPECT_EQ(p.At(17, 401), blue);
    }
    // Everything off the two strips is as before.
    for (int y = 0; y < 512; y += 3) {
      for (int x = 0; x < 512; x += 3) {
        if (y / 4 == m.row || x / 4 == m.column) continue;
        ASSERT_EQ(p.At(x, y), plain.At(x, y)) << x << "," << y;
      }
    }
  }
}

// The reference: the same nodes drawn one request per shape.
Pixels DrawOneByOne(TestMatrix& m, Display* d) {
  auto* const drawing = m.drawing;
  auto* const saved = drawing->GetDevice();
  drawing->SetDevice(m.composeDevice);
  drawing->DrawMemory(m.backgroundDevice, {0, 0}, {0, 0, 512, 512});
  EXPECT_FALSE(drawing->Batching());
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 128; ++y) {
      if (m.IsConnected(x, y)) m.DrawNode(x, y);
    }
  }
  drawing->SetDevice(saved);
  return Pixels(d, m.composeBitmap->pixmap, 512, 512);
}

TEST_F(MatrixTest, BatchedRedrawsGiveThePixelsOfOneRequestPerShape) {
  std::mt19937 random(20261218);
  matrix_->showLabels = true;
  matrix_->DrawLabels();
  const double densities[] = {0.0, 0.02, 0.5, 1.0};
  for (const double density : densities) {
    std::bernoulli_distribution connected(density);
    for (int x = 0; x < 128; ++x) {
      for (int k = 0; k < 4; ++k) program_.routes[x][k] = 0;
      for (int y = 0; y < 128; ++y) {
        if (connected(random)) Connect(x, y);
      }
    }
    matrix_->currentNode = static_cast<int>(random() % 16384);
    matrix_->DrawAll();
    const Pixels batched = Compose();
    EXPECT_EQ(batched, DrawOneByOne(*matrix_, display_)) << "density " << density;

    // Highlight strips, batched too: on the strips a free cell is all highlight and a node is
    // drawn as without them; off the strips nothing changes.
    const int column = static_cast<int>(random() % 128);
    const int row = static_cast<int>(random() % 128);
    matrix_->highlightColumn = column;
    matrix_->highlightRow = row;
    matrix_->DrawHighlight();
    const Pixels lit = Compose();
    const unsigned long high = quil::gui::XPixel(matrix_->highlightColour);
    int wrong = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        const bool strip = x / 4 == column || y / 4 == row;
        const bool node = matrix_->IsConnected(x / 4, y / 4);
        const unsigned long want = strip && !node ? high : batched.At(x, y);
        if (lit.At(x, y) != want && ++wrong <= 3) {
          ADD_FAILURE() << "density " << density << ", highlight " << column << "," << row << ": pixel " << x << ","
                        << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "density " << density;
    matrix_->highlightColumn = matrix_->highlightRow = -1;
  }
}

TEST_F(MatrixTest, FullRedrawOfAFullGridTakesAFewRequests) {
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 128; ++y) Connect(x, y);
  }
  matrix_->currentNode = 5;
  XSync(display_, False);
  const unsigned long before = NextRequest(display_);
  matrix_->DrawAll();
  const unsigned long requests = NextRequest(display_) - before;
  EXPECT_LT(requests, 40u);
  EXPECT_EQ(Compose(), DrawOneByOne(*matrix_, display_));
}

// The drawing context itself: batched rectangles keep their order against other drawing
// and against a device switch.
TEST_F(MatrixTest, BatchKeepsTheOrderOfOtherDrawing) {
  auto* const drawing = matrix_->drawing;
  auto* const saved = drawing->GetDevice();
  const int red = statdata.GetColour(4);
  const int white = statdata.GetColour(0);
  const int green = statdata.GetColour(17);
  auto paint = [&](bool batched) {
    drawing->SetDevice(matrix_->backgroundDevice);
    drawing->SetBrush(statdata.FindBrush(statdata.GetColour(20)));
    drawing->FillRect(0, 0, 512, 512);
    drawing->SetDevice(matrix_->composeDevice);
    if (batched) drawing->BeginBatch();
    drawing->SetBrush(statdata.FindBrush(red));
    drawing->FillRect(10, 10, 50, 50);
    drawing->SetPen(statdata.FindPen(white));
    drawing->DrawRect(10, 10, 50, 50);
    drawing->DrawLine(0, 30, 100, 30);  // over the red square: must stay on top
    drawing->SetBrush(statdata.FindBrush(green));
    drawing->FillRect(20, 20, 30, 60);  // over the line
    drawing->SetDevice(matrix_->backgroundDevice);  // flushes into the compose layer first
    drawing->SetBrush(statdata.FindBrush(red));
    drawing->FillRect(100, 100, 110, 110);
    drawing->DrawRect(200, 200, 201, 201);  // a one-pixel outline
    drawing->DrawRect(300, 300, 300, 300);  // empty: nothing
    // Outlines of the shapes a grid draws, side by side, and long strips along the edges.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 6}, {6, 1}, {2, 7}, {4, 4}, {40, 9}};
    int left = 0;
    for (const auto& size : sizes) {
      drawing->SetPen(statdata.FindPen(left % 2 == 0 ? white : red));
      drawing->DrawRect(left, 400, left + size[0], 400 + size[1]);
      left += size[0] + 1;
    }
    drawing->DrawRect(508, 0, 512, 300);
    drawing->DrawRect(0, 508, 500, 512);
    if (batched) drawing->EndBatch();
    EXPECT_FALSE(drawing->Batching());
    drawing->SetDevice(saved);
    return std::pair{Compose(), Background()};
  };
  const auto plain = paint(false);
  const auto batched = paint(true);
  EXPECT_EQ(plain.first, batched.first);
  EXPECT_EQ(plain.second, batched.second);
  EXPECT_EQ(plain.first.At(25, 30), Rgb(192, 255, 0));
  EXPECT_EQ(plain.first.At(40, 30), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace velgate::testing

namespace velgate::testing {
namespace {

// The 16 x 16 variant: one value per cell, 16-pixel cells, its own label places.
TEST_F(MatrixTest, SixteenCellVariant) {
  std::uint16_t cells[16 * 16] = {};
  SButtonMatrix16 m(&globals_, nullptr, 11, "(VGRT2) Matrix: Small", 8, 0, 0, 256, 256, 0);
  m.SetColours(statdata.GetColour(20), statdata.GetColour(23), statdata.GetColour(24), 0, 0, 0, 0);
  m.labelFont = labelFont_.get();
  m.SetConnection(1, 2);  // unbound: writes nothing
  EXPECT_FALSE(m.IsConnected(1, 2));
  for (int i = 0; i < 16 * 16; ++i) m.cellRefs[i] = &cells[i];

  m.SetConnection(15, 15);
  EXPECT_EQ(cells[255], 0xFFFF);
  cells[3] = 7;  // any value but 0 is connected
  EXPECT_TRUE(m.IsConnected(0, 3));
  m.ResetConnection(0, 3, true);  // no mask to keep
  EXPECT_EQ(cells[3], 0);
  m.SetConnection(16, 0);
  EXPECT_FALSE(m.IsConnected(16, 0));

  m.DrawLabels();  // labels are on after construction
  m.DrawAll();
  const Pixels p(display_, m.composeBitmap->pixmap, 256, 256);
  EXPECT_EQ(p.At(255, 255), Rgb(128, 128, 128));
  EXPECT_EQ(p.At(241, 241), Rgb(0, 0, 255));
  EXPECT_EQ(p.At(239, 239), Rgb(0, 0, 0));
  EXPECT_GT(p.Count(Rgb(77, 81, 84), 100, 20, 256, 60), 50) << "I N P O R T S";
  EXPECT_GT(p.Count(Rgb(77, 81, 84), 10, 60, 60, 250), 50) << "O U T P O R T S";
}

}  // namespace
}  // namespace velgate::testing
