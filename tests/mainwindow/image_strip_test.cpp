// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar pictures as the strip loads them: a 12 x 5 grid of 21-pixel
// cells where Button(i) shows cell i when up and cell i + 1 when pressed.

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <QString>
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace tolvane {
namespace {

// Checks the picture resources pixel by pixel, without any window. The strip tests cut the loaded
// strip into cells and compare them: the unused buttons with each other, the used ones with the
// blank face, with their pressed pictures and among themselves. UsedButtons feeds both the
// pairwise comparison and the parameterised suite, so a change to kUnusedButtons moves a button
// from one set of checks to the other. The icon tests load each file on its own and count its
// opaque pixels.
constexpr int kCellSize = 21;
constexpr int kColumns = 12;
constexpr std::array<int, 5> kUnusedButtons{4, 8, 16, 42, 52};

std::vector<int> UsedButtons() {
  std::vector<int> buttons;
  // The even indexes 0 to 58 make 30 buttons; without the five unused ones 25 remain.
  for (int index = 0; index <= 58; index += 2) {
    if (std::ranges::find(kUnusedButtons, index) == kUnusedButtons.end()) buttons.push_back(index);
  }
  return buttons;
}

QImage LoadPicture(const QString& path) {
  InitResources();
  return QImage(path);
}

class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One format for the whole strip keeps alpha out of the comparisons. Converting a null image
    // gives a null image, so the check below still catches a picture that failed to load.
    strip_ =
        LoadPicture(QStringLiteral(":/images/toolbits.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(strip_.isNull()) << "the strip is not in the resources";
  }

  QImage Cell(int cell) const {
    // Cells are counted row by row: cell 17 is column 5 of row 1, so its corner is at (105, 21).
    return strip_.copy((cell % kColumns) * kCellSize, (cell / kColumns) * kCellSize, kCellSize,
                       kCellSize);
  }

  // The inside of a cell, where the picture sits; the pressed picture is
  // looked at one pixel further right and down.
  QImage Glyph(int cell, bool pressed) const {
    // Both cuts are 17 pixels square. The up picture covers pixels 2 to 18 and the pressed one 3
    // to 19, so neither reaches the cell's last pixel, 20.
    const int offset = pressed ? 3 : 2;
    return Cell(cell).copy(offset, offset, kCellSize - 4, kCellSize - 4);
  }

  QImage strip_;
};

TEST_F(StripTest, HoldsFiveRowsOfTwelveCells) {
  EXPECT_EQ(strip_.size(), QSize(kColumns * kCellSize, 5 * kCellSize));
}

TEST_F(StripTest, UnusedButtonsShareOneBlankFaceThatVisiblyPresses) {
  const int first = kUnusedButtons.front();
  for (int button : kUnusedButtons) {
    SCOPED_TRACE("Button(" + std::to_string(button) + ")");
    EXPECT_EQ(Cell(button), Cell(first));
    EXPECT_EQ(Cell(button + 1), Cell(first + 1));
  }
  EXPECT_NE(Cell(first), Cell(first + 1));
}

TEST_F(StripTest, EveryButtonHasItsOwnPicture) {
  const std::vector<int> buttons = UsedButtons();
  for (std::size_t a = 0; a < buttons.size(); ++a) {
    for (std::size_t b = a + 1; b < buttons.size(); ++b) {
      EXPECT_NE(Glyph(buttons[a], false), Glyph(buttons[b], false))
          << "Button(" << buttons[a] << ") and Button(" << buttons[b] << ") look alike";
    }
  }
}

class ButtonPictureTest : public StripTest, public ::testing::WithParamInterface<int> {};

TEST_P(ButtonPictureTest, UpPictureShowsMoreThanTheBlankFace) {
  const int blank = kUnusedButtons.front();
  EXPECT_NE(Glyph(GetParam(), false), Glyph(blank, false));
  EXPECT_NE(Glyph(GetParam() + 1, true), Glyph(blank + 1, true));
}

TEST_P(ButtonPictureTest, PressedPictureIsTheUpPictureSunkAndShifted) {
  const int button = GetParam();
  EXPECT_NE(Cell(button), Cell(button + 1));
  // Equal cuts mean that pixel (5, 5) of the up cell reappears at (6, 6) of the pressed one.
  EXPECT_EQ(Glyph(button, false), Glyph(button + 1, true));
}

INSTANTIATE_TEST_SUITE_P(UsedButtons, ButtonPictureTest, ::testing::ValuesIn(UsedButtons()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // and each must be unique in the suite.
                           return "Button" + std::to_string(info.param);
                         });

struct IconCase {
  const char* path;
  int size;
};

void PrintTo(const IconCase& icon, std::ostream* out) { *out << icon.path; }

class IconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconTest, LoadsAtItsSizeWithSomethingDrawn) {
  const QImage icon = LoadPicture(QString::fromLatin1(GetParam().path));
  ASSERT_FALSE(icon.isNull()) << GetParam().path << " is not in the resources";
  EXPECT_EQ(icon.size(), QSize(GetParam().size, GetParam().size));
  // Only alpha 255 counts as opaque. At 21 pixels square, of 441 pixels, the count must lie
  // between 221 and 440.
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
  }
  EXPECT_GT(opaque, icon.width() * icon.height() / 2);
  EXPECT_LT(opaque, icon.width() * icon.height()) << "the icon should not be a square block";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconTest,
                         ::testing::Values(IconCase{":/images/tolvane.png", 21},
                                           IconCase{":/images/tolvane-32.png", 32},
                                           IconCase{":/images/tolvane-48.png", 48}),
                         [](const ::testing::TestParamInfo<IconCase>& info) {
                           return "Pixels" + std::to_string(info.param.size);
                         });

}  // namespace
}  // namespace tolvane
