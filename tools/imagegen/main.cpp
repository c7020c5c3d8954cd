// SPDX-License-Identifier: GPL-3.0-or-later
// imagegen OUTDIR: draws the toolbar image strip and the program icon.
// imagegen --icon SIZE FILE: draws the icon alone, SIZE pixels square.
// Everything is drawn pixel by pixel in the 16 VGA colours, so the output is
// the same bytes on every run, with no fonts involved.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane {
namespace {

// Draws a strip of button faces and a toolbox icon, and writes them as PNG files. Each button
// picture is a function that paints a small transparent canvas with colour letters, which are
// looked up in one palette; an unknown letter or a pixel off the canvas throws. ToolBits paints
// the faces cell by cell, centres the matching pictures on them and turns the strip into an
// indexed image. Emblem paints the icon at the size asked for. main chooses between the icon alone
// and the whole set of files.
constexpr int kCellSize = 21;
// Twelve columns by five rows make 60 cells, an up and a pressed one for each of 30 buttons, in an
// image of 252 by 105 pixels.
constexpr int kStripColumns = 12;
constexpr int kStripRows = 5;

// One drawing letter and its opaque colour. The order of the palette counts too: ToolBits makes it
// the colour table of the strip, so 'k' becomes index 0 and 'w' index 15.
struct PaletteEntry {
  char letter;
  QRgb rgb;
};

// The pictures are written with one letter per colour; '.' is transparent.
constexpr std::array<PaletteEntry, 16> kPalette{{
    {'k', 0xFF000000},  // black
    {'m', 0xFF800000},  // maroon
    {'G', 0xFF008000},  // green
    {'o', 0xFF808000},  // olive
    {'n', 0xFF000080},  // navy
    {'p', 0xFF800080},  // purple
    {'t', 0xFF008080},  // teal
    {'s', 0xFFC0C0C0},  // silver, the button face
    {'g', 0xFF808080},  // grey, the shadow
    {'r', 0xFFFF0000},  // red
    {'l', 0xFF00FF00},  // lime
    {'y', 0xFFFFFF00},  // yellow
    {'b', 0xFF0000FF},  // blue
    {'f', 0xFFFF00FF},  // fuchsia
    {'c', 0xFF00FFFF},  // cyan
    {'w', 0xFFFFFFFF},  // white
}};

// Letters are case-sensitive: 'G' is green and 'g' is grey. An unknown letter throws, so a slip in
// the pixel art stops the run instead of leaving a hole.
QRgb ColourOf(char letter) {
  if (letter == '.') return qRgba(0, 0, 0, 0);
  for (const PaletteEntry& entry : kPalette) {
    if (entry.letter == letter) return entry.rgb;
  }
  throw std::invalid_argument(std::string("no colour for letter '") + letter + "'");
}

// A small transparent canvas that is painted one whole pixel at a time.
class Pixels {
 public:
  Pixels(int width, int height) : image_(width, height, QImage::Format_ARGB32) {
    // A new QImage holds uninitialised memory, so it has to be cleared before anything is drawn.
    image_.fill(qRgba(0, 0, 0, 0));
  }

  // Replaces the pixel without blending, so '.' erases what was there; Page uses this to cut its
  // corner. A pixel outside the canvas throws and is not quietly dropped.
  void Dot(int x, int y, char colour) {
    if (!image_.rect().contains(x, y)) {
      throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                              ") is off the picture");
    }
    image_.setPixel(x, y, ColourOf(colour));
  }

  // Covers x up to x + width - 1, and likewise for y. A width or height of zero draws nothing.
  void Fill(int x, int y, int width, int height, char colour) {
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) Dot(column, row, colour);
    }
  }

  // One pixel thick and drawn just inside the given rectangle; the interior is left as it was.
  void Frame(int x, int y, int width, int height, char colour) {
    Fill(x, y, width, 1, colour);
    Fill(x, y + height - 1, width, 1, colour);
    Fill(x, y, 1, height, colour);
    Fill(x + width - 1, y, 1, height, colour);
  }

  // Every pixel whose offset (dx, dy) from (cx, cy) satisfies `inside`.
  template <typename Predicate>
  void Where(int cx, int cy, Predicate inside, char colour) {
    // Visits the whole canvas and no pixel beyond it, so a shape that reaches over the edge is
    // clipped here, where Dot would throw.
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        if (inside(x - cx, y - cy)) Dot(x, y, colour);
      }
    }
  }

  // A round disc: the pixels whose centres lie within radius + 1/2.
  void Disc(int cx, int cy, int radius, char colour) {
    Where(
        cx, cy, [radius](int dx, int dy) { return InDisc(dx, dy, radius); }, colour);
  }

  // The square of radius + 1/2 is radius * radius + radius + 1/4, and the quarter can be dropped
  // because the left side is a whole number. For radius 2 the limit is 6: the offset (2, 1) gives
  // 5 and is inside, (2, 2) gives 8 and is not.
  static bool InDisc(int dx, int dy, int radius) {
    return dx * dx + dy * dy <= radius * radius + radius;
  }

  // Bresenham's line in whole numbers, with both end points drawn and any direction allowed. From
  // (0, 0) to (3, 1) the error starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0), (2, 1) and
  // (3, 1).
  void Line(int x0, int y0, int x1, int y1, char colour) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Dot(x0, y0, colour);
      if (x0 == x1 && y0 == y1) return;
      // Taken once, before either step changes the error, so both tests judge the same value and a
      // single pass can move diagonally.
      const int doubled = 2 * error;
      if (doubled >= dy) {
        error += dy;
        x0 += stepX;
      }
      if (doubled <= dx) {
        error += dx;
        y0 += stepY;
      }
    }
  }

  // Pixel art, one string per row, one colour letter per pixel.
  void Art(int x, int y, std::initializer_list<std::string_view> rows) {
    int row = y;
    for (std::string_view line : rows) {
      for (std::size_t column = 0; column < line.size(); ++column) {
        // A '.' is skipped here, so whatever lies beneath stays visible; passing it on to Dot
        // would erase it. Rows may differ in length, and an empty string just moves down a line.
        if (line[column] != '.') Dot(x + static_cast<int>(column), row, line[column]);
      }
      ++row;
    }
  }

  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

// The pictures stand as they look: each row of pixel art under the one
// above it, which the formatter would run together.
// clang-format off

// A window of the 16-bit desktop: black frame, navy title bar, white client area.
void Window(Pixels& pixels, int x, int y, int width, int height, char title = 'n') {
  // The later fills leave parts of this black showing: the one-pixel border and the line at y + 3
  // between title bar and client area. At height 14 the title takes rows 1 and 2 and the client
  // area rows 4 to 12.
  pixels.Fill(x, y, width, height, 'k');
  pixels.Fill(x + 1, y + 1, width - 2, 2, title);
  pixels.Fill(x + 1, y + 4, width - 2, height - 5, 'w');
}

// A clock face with its hands at ten past ten.
void ClockFace(Pixels& pixels, int cx, int cy, int radius, char rim) {
  // Three discs, each a pixel smaller than the last, leave a one-pixel black outline and a
  // one-pixel coloured rim around the white dial. They have to be painted from the largest to the
  // smallest.
  pixels.Disc(cx, cy, radius, 'k');
  pixels.Disc(cx, cy, radius - 1, rim);
  pixels.Disc(cx, cy, radius - 2, 'w');
  // The four marks sit on the outermost white pixels of the dial, straight up, right, down and
  // left of the centre.
  const int tick = radius - 2;
  pixels.Dot(cx, cy - tick, 'k');
  pixels.Dot(cx + tick, cy, 'k');
  pixels.Dot(cx, cy + tick, 'k');
  pixels.Dot(cx - tick, cy, 'k');
  const int hand = radius - 3;
  // Whole-number division shortens the hour hand. At radius 6, hand is 3, so the hour hand ends 2
  // left and 1 up, and the minute hand 2 right and 2 up.
  pixels.Line(cx, cy, cx - (hand * 2) / 3, cy - (hand * 2) / 3 + 1, 'k');
  pixels.Line(cx, cy, cx + hand - 1, cy - hand + 1, 'k');
}

// A sheet of paper with a dog-ear at the top right.
void Page(Pixels& pixels, int x, int y, int width, int height) {
  pixels.Fill(x, y, width, height, 'k');
  pixels.Fill(x + 1, y + 1, width - 2, height - 2, 'w');
  // The last column of the sheet. The loop below clears three pixels at its end in the top row,
  // two in the next and one in the third, which makes a stepped corner.
  const int right = x + width - 1;
  for (int row = 0; row < 3; ++row) {
    for (int column = right - 2 + row; column <= right; ++column) pixels.Dot(column, y + row, '.');
  }
  // The fold is drawn after the corner is cleared; its dots leave the cleared pixels transparent.
  pixels.Art(right - 4, y, {"kk",
                            "wkk",
                            "wkwk",
                            "wkwwk",
                            "wkkkk"});
}

QImage Calculator() {
  Pixels pixels(15, 16);
  pixels.Fill(0, 0, 15, 16, 'g');
  pixels.Frame(0, 0, 15, 16, 'k');
  pixels.Fill(1, 1, 13, 1, 's');
  pixels.Fill(1, 1, 1, 14, 's');
  pixels.Frame(2, 2, 11, 4, 'k');
  pixels.Fill(3, 3, 9, 2, 'c');
  pixels.Fill(9, 3, 1, 2, 'k');
  pixels.Fill(11, 3, 1, 2, 'k');
  // One letter per key. The keys are 2 by 2 pixels at a spacing of 3, so the columns start at x =
  // 2, 5, 8 and 11 and the rows at y = 7, 10 and 13.
  constexpr std::array<std::string_view, 3> keyRows{"wwwr", "wwwn", "wwwn"};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      pixels.Fill(2 + 3 * column, 7 + 3 * row, 2, 2, keyRows[row][column]);
    }
  }
  return pixels.image();
}

QImage AlarmClock() {
  Pixels pixels(15, 16);
  pixels.Art(0, 0, {".kk...kkk...kk.",
                    "kyyk...k...kyyk",
                    "kyyk.......kyyk",
                    "kyk.........kyk",
                    ".k...........k."});
  // Painted over the bells, so that the rim covers their inner ends; the feet follow and overlap
  // its lower edge.
  ClockFace(pixels, 7, 8, 6, 'r');
  pixels.Art(0, 13, {"...k.......k...",
                     "..k.........k..",
                     ".kk.........kk."});
  return pixels.image();
}

QImage ProgramManager() {
  Pixels pixels(15, 14);
  Window(pixels, 0, 0, 15, 14);
  // Six small squares with black undersides, placed so that one white pixel of the client area
  // remains on all four sides.
  pixels.Art(2, 5, {"rrr.GGG.bbb",
                    "rrr.GGG.bbb",
                    "kkk.kkk.kkk",
                    "...........",
                    "yyy.ttt.fff",
                    "yyy.ttt.fff",
                    "kkk.kkk.kkk"});
  return pixels.image();
}

QImage TaskManager() {
  Pixels pixels(16, 15);
  // Painted from back to front, each window 3 pixels further right and down. The two at the back
  // have grey titles; the front one takes the default navy and reaches the far corner of the
  // canvas.
  Window(pixels, 0, 0, 10, 8, 'g');
  Window(pixels, 3, 3, 10, 8, 'g');
  Window(pixels, 6, 6, 10, 9);
  pixels.Fill(8, 11, 6, 1, 'k');
  pixels.Fill(8, 13, 4, 1, 'k');
  return pixels.image();
}

QImage CompactDisc() {
  Pixels pixels(15, 15);
  pixels.Disc(7, 7, 7, 'k');
  pixels.Disc(7, 7, 6, 'w');
  // The rainbow sheen: two opposite wedges, cyan at their heart, edged in colour.
  const auto wedge = [](int dx, int dy, int spread) {
    // y grows downwards, so a negative product picks the upper right and lower left quarters. The
    // discs keep the wedge between radius 2 and radius 5, and spread limits its angle: 4 allows
    // slopes from 1:4 to 4:1.
    return dx * dy < 0 && Pixels::InDisc(dx, dy, 5) && !Pixels::InDisc(dx, dy, 2) &&
           spread * std::abs(dx) >= std::abs(dy) && spread * std::abs(dy) >= std::abs(dx);
  };
  // Yellow covers the whole wedge, fuchsia then replaces its half nearer the horizontal, and cyan
  // replaces the middle, narrower because its spread is 2. Another order would hide the edging
  // colours.
  pixels.Where(7, 7, [&wedge](int dx, int dy) { return wedge(dx, dy, 4); }, 'y');
  pixels.Where(7, 7, [&wedge](int dx, int dy) {
    return wedge(dx, dy, 4) && std::abs(dx) > std::abs(dy);
  }, 'f');
  pixels.Where(7, 7, [&wedge](int dx, int dy) { return wedge(dx, dy, 2); }, 'c');
  // The hub comes after the sheen and covers the inner end of the wedges.
  pixels.Disc(7, 7, 3, 'g');
  pixels.Disc(7, 7, 2, 's');
  pixels.Art(6, 6, {".g.",
                    "gkg",
                    ".g."});
  return pixels.image();
}

QImage CharacterMap() {
  Pixels pixels(16, 16);
  pixels.Fill(0, 3, 13, 13, 'g');
  pixels.Frame(0, 3, 13, 13, 'k');
  for (int row = 0; row < 3; ++row) {
    // White 3 by 3 cells at a spacing of 4 let the grey beneath show through as grid lines.
    for (int column = 0; column < 3; ++column) pixels.Fill(1 + 4 * column, 4 + 4 * row, 3, 3, 'w');
  }
  // Each character is 3 by 3 and fills its cell; the empty strings step over the grid lines. The
  // first row has two characters because the enlarged box covers its third cell.
  pixels.Art(1, 4, {"kkk.k.k",
                    "k.k..k.",
                    "kkk.k.k",
                    "",
                    ".k..kkk",
                    "kkk....",
                    ".k..kkk",
                    "",
                    "kkk.k.k.kkk",
                    ".k..kkk.k..",
                    ".k..k.k.kkk"});
  // The chosen character, enlarged above the grid.
  pixels.Fill(6, 0, 10, 11, 'k');
  pixels.Fill(7, 1, 8, 9, 'w');
  pixels.Fill(7, 9, 8, 1, 'g');
  pixels.Fill(14, 1, 1, 9, 'g');
  pixels.Art(7, 2, {"...k...",
                    "..kkk..",
                    "..k.k..",
                    ".kk.kk.",
                    ".kkkkk.",
                    "kk...kk",
                    "kk...kk"});
  return pixels.image();
}

QImage FileCabinet() {
  Pixels pixels(15, 16);
  pixels.Fill(1, 1, 12, 15, 'k');
  pixels.Fill(2, 2, 10, 13, 's');
  for (int drawer = 0; drawer < 3; ++drawer) {
    // The three drawers start at rows 2, 7 and 12. Each gets a grey frame, then white over its top
    // and left edges for the light, then a handle made of a white line above a black one.
    const int top = 2 + 5 * drawer;
    pixels.Frame(2, top, 10, 4, 'g');
    pixels.Fill(2, top, 9, 1, 'w');
    pixels.Fill(2, top, 1, 3, 'w');
    pixels.Fill(5, top + 1, 4, 1, 'w');
    pixels.Fill(5, top + 2, 4, 1, 'k');
  }
  // A folder taken out of the cabinet.
  pixels.Art(7, 8, {"kkkk....",
                    "kyyykkkk",
                    "kwwwwwwk",
                    "kyyyyyyk",
                    "kyyyyyyk",
                    "kyyyyyyk",
                    "kooooook",
                    "kkkkkkkk"});
  return pixels.image();
}

// The teeth lie on the two axes and the two diagonals and are cut off at radius 4, so the tips are
// at offsets such as (4, 0) and (3, 3). The radius 3 body covers the rest of each spoke, leaving
// eight stubs around it.
void Gear(Pixels& pixels, int cx, int cy) {
  pixels.Where(cx, cy, [](int dx, int dy) {
    const bool tooth = (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) &&
                       Pixels::InDisc(dx, dy, 4);
    return tooth || Pixels::InDisc(dx, dy, 3);
  }, 'k');
  pixels.Disc(cx, cy, 2, 'g');
  pixels.Dot(cx, cy, 's');
}

QImage SystemEditor() {
  Pixels pixels(16, 16);
  Page(pixels, 0, 0, 12, 16);
  pixels.Art(2, 2, {"k.....k",
                    "krrrrrk",
                    "k.....k"});
  // The empty strings leave a blank line between the lines of text, which fall on rows 6, 8, 10
  // and 12 of the page.
  pixels.Art(2, 6, {"nnnrggg",
                    "",
                    "nnnnrgg",
                    "",
                    "nnrgg",
                    "",
                    "nnnr"});
  // Painted last, so that the gear overlaps the lower right of the page.
  Gear(pixels, 11, 11);
  return pixels.image();
}

QImage WindowInformation() {
  Pixels pixels(16, 16);
  Window(pixels, 0, 0, 14, 12);
  pixels.Fill(2, 6, 5, 1, 'g');
  pixels.Fill(2, 8, 4, 1, 'g');
  // The lens is painted over the window and the ends of its two grey text lines. Its black disc is
  // one pixel larger than the cyan one, which leaves the rim.
  pixels.Disc(9, 9, 4, 'k');
  pixels.Disc(9, 9, 3, 'c');
  pixels.Art(7, 7, {".ww",
                    "w..",
                    "w.."});
  pixels.Art(12, 12, {"kk..",
                      "kmk.",
                      ".kmk",
                      "..kk"});
  return pixels.image();
}

QImage Clipboard() {
  Pixels pixels(13, 16);
  pixels.Fill(0, 1, 13, 15, 'k');
  pixels.Fill(1, 2, 11, 13, 'o');
  pixels.Fill(2, 4, 9, 10, 'w');
  pixels.Fill(3, 7, 7, 1, 'g');
  pixels.Fill(3, 9, 6, 1, 'g');
  pixels.Fill(3, 11, 7, 1, 'g');
  // The clip goes on last and starts at row 0, one row above the board, so it hides the middle of
  // the board's top edge.
  pixels.Art(3, 0, {"..kkk..",
                    "kkk.kkk",
                    "ksssssk",
                    "kgggggk",
                    ".kkkkk."});
  return pixels.image();
}

QImage RunProgram() {
  Pixels pixels(16, 14);
  Window(pixels, 5, 0, 11, 14);
  // The arrow is painted over the left side of the window; the dots around it leave the window's
  // frame and title visible.
  pixels.Art(0, 3, {".......k....",
                    ".......kk...",
                    "kkkkkkkkGk..",
                    "kGGGGGGGGGk.",
                    "kGGGGGGGGGGk",
                    "kGGGGGGGGGk.",
                    "kkkkkkkkGk..",
                    ".......kk...",
                    ".......k...."});
  return pixels.image();
}

QImage Help() {
  Pixels pixels(9, 14);
  pixels.Art(0, 0, {"..nnnnn..",
                    ".nnbbbnn.",
                    "nnb...bnn",
                    "nnb...bnn",
                    "......bnn",
                    ".....bnn.",
                    "....bnn..",
                    "...bnn...",
                    "...nnn...",
                    "...nnn...",
                    ".........",
                    "...bnn...",
                    "...nnn...",
                    "...nnn..."});
  return pixels.image();
}

// A monitor: grey case, black frame around the screen, on a small foot.
void Monitor(Pixels& pixels, int x, int y, int width, int height, char screen) {
  // Nested fills from the outside in: black outline, silver case with white light along the top
  // and left, black frame and then the screen. The screen is 6 pixels smaller each way than the
  // monitor, so 16 by 12 leaves 10 by 6.
  pixels.Fill(x, y, width, height, 'k');
  pixels.Fill(x + 1, y + 1, width - 2, height - 2, 's');
  pixels.Fill(x + 1, y + 1, width - 2, 1, 'w');
  pixels.Fill(x + 1, y + 1, 1, height - 2, 'w');
  pixels.Fill(x + 2, y + 2, width - 4, height - 4, 'k');
  pixels.Fill(x + 3, y + 3, width - 6, height - 6, screen);
}

QImage ScreenSaver() {
  Pixels pixels(16, 15);
  Monitor(pixels, 0, 0, 16, 12, 'k');
  // Ten by six pixels, exactly the screen area that Monitor leaves at this size.
  pixels.Art(3, 3, {"..y.......",
                    ".yyy...w..",
                    "..y.......",
                    "......c...",
                    ".w...ccc..",
                    "......c..w"});
  pixels.Art(4, 12, {"..kkkkkk..",
                     ".kssssssk.",
                     "kkkkkkkkkk"});
  return pixels.image();
}

QImage Gauge() {
  Pixels pixels(15, 10);
  const int cx = 7;
  const int cy = 8;
  // The upper half of a disc, since y grows downwards and dy is at most 0. The scale is the part
  // of it beyond radius 4.
  const auto dial = [](int dx, int dy) { return dy <= 0 && Pixels::InDisc(dx, dy, 6); };
  const auto scale = [&dial](int dx, int dy) { return dial(dx, dy) && !Pixels::InDisc(dx, dy, 4); };
  // One pixel larger than the dial and reaching one row below the centre, so that black is left as
  // rim and base.
  pixels.Where(cx, cy, [](int dx, int dy) { return dy <= 1 && Pixels::InDisc(dx, dy, 7); }, 'k');
  pixels.Where(cx, cy, dial, 'w');
  // The scale runs from green through yellow to red.
  pixels.Where(cx, cy, [&scale](int dx, int dy) { return scale(dx, dy) && 2 * dx < dy; }, 'G');
  // The three conditions share the ring out without overlap, by comparing twice dx with the height
  // above the centre. The offset (-5, -2) is green, (0, -6) yellow and (5, -2) red.
  pixels.Where(cx, cy, [&scale](int dx, int dy) {
    return scale(dx, dy) && 2 * std::abs(dx) <= -dy;
  }, 'y');
  pixels.Where(cx, cy, [&scale](int dx, int dy) { return scale(dx, dy) && -2 * dx < dy; }, 'r');
  pixels.Line(cx, cy, cx + 4, cy - 5, 'k');
  pixels.Fill(cx - 1, cy, 3, 1, 'k');
  pixels.Dot(cx, cy - 1, 'k');
  return pixels.image();
}

QImage Write() {
  Pixels pixels(16, 16);
  Page(pixels, 0, 2, 12, 14);
  // Four lines of text on rows 6, 8, 10 and 12, alternately 7 and 5 pixels long.
  for (int line = 0; line < 4; ++line) pixels.Fill(2, 6 + 2 * line, 7 - (line % 2) * 2, 1, 'g');
  // A fountain pen laid across the page, nib down to the left.
  for (int step = 0; step < 8; ++step) {
    // Each step goes one pixel left and one down, painting a four-pixel slice of the pen from x -
    // 1 to x + 2. With x starting at 13 the first slice just reaches column 15, the last of the
    // canvas.
    const int x = 13 - step;
    const int y = 1 + step;
    pixels.Dot(x - 1, y, 'k');
    pixels.Dot(x, y, 'b');
    pixels.Dot(x + 1, y, 'n');
    pixels.Dot(x + 2, y, 'k');
  }
  pixels.Fill(14, 0, 2, 1, 'k');
  // The nib continues below the final slice, which lies on row 8.
  pixels.Art(3, 9, {"..kyk",
                    ".kyyk",
                    "kyyk.",
                    "kkk..",
                    "k...."});
  return pixels.image();
}

QImage SystemInformation() {
  Pixels pixels(16, 16);
  Monitor(pixels, 1, 0, 14, 11, 'n');
  // A letter i, five rows high, which is the full height of the screen in a monitor 11 pixels
  // high.
  pixels.Art(7, 3, {"ww",
                    "..",
                    "ww",
                    "ww",
                    "ww"});
  pixels.Fill(0, 11, 16, 5, 'k');
  pixels.Fill(1, 12, 14, 3, 's');
  pixels.Fill(1, 12, 14, 1, 'w');
  pixels.Fill(3, 13, 5, 1, 'k');
  pixels.Dot(13, 13, 'l');
  return pixels.image();
}

QImage Eject() {
  Pixels pixels(13, 11);
  // A triangle that widens by one pixel on either side per row, from a single pixel at x = 6 to
  // all 13 columns in row 6. Row 7 stays clear between it and the bar.
  for (int row = 0; row < 7; ++row) pixels.Fill(6 - row, row, 2 * row + 1, 1, 'k');
  pixels.Fill(0, 8, 13, 3, 'k');
  return pixels.image();
}

QImage Media() {
  Pixels pixels(16, 16);
  // A strip of film behind a pair of quavers.
  pixels.Fill(0, 0, 8, 16, 'k');
  // Holes run down both edges of the film on the odd rows 1 to 15.
  for (int hole = 0; hole < 8; ++hole) {
    pixels.Dot(1, 1 + 2 * hole, 'w');
    pixels.Dot(6, 1 + 2 * hole, 'w');
  }
  pixels.Fill(2, 1, 4, 6, 't');
  pixels.Fill(2, 9, 4, 6, 't');
  pixels.Art(5, 1, {"...........",
                    "......kkkkk",
                    "....kkkkkkk",
                    "....kkk...k",
                    "....k.....k",
                    "....k.....k",
                    "....k.....k",
                    "....k.....k",
                    "....k..kkkk",
                    "..kkk.kkkkk",
                    ".kkkk.kkkk.",
                    ".kkkk..kk..",
                    "..kk......."});
  return pixels.image();
}

QImage CaptionTime() {
  Pixels pixels(17, 14);
  pixels.Fill(0, 0, 17, 14, 'k');
  // The title takes rows 1 to 7 and the client area rows 9 to 12, so the black beneath shows at
  // row 8 as the line between them.
  pixels.Fill(1, 1, 15, 7, 'n');
  pixels.Fill(1, 9, 15, 4, 'w');
  // The time written into the title bar, as the caption clock does.
  pixels.Art(2, 2, {"www.....www.www",
                    "w.w..w....w.w.w",
                    "www.....www.w.w",
                    "..w..w....w.w.w",
                    "www.....www.www"});
  return pixels.image();
}

QImage ExitDoor() {
  Pixels pixels(15, 16);
  pixels.Fill(5, 0, 9, 16, 'k');
  // Starts at row 1 and runs to the bottom of the canvas, so the doorway has black at the top and
  // sides but no sill.
  pixels.Fill(6, 1, 7, 15, 'y');
  // The door swung open towards us.
  pixels.Art(4, 0, {"kk.......",
                    "kmkk.....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmkk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    "kmmmk....",
                    ".kkmk....",
                    "...kk...."});
  // The arrow goes on last, pointing left out of the doorway across the open door.
  pixels.Art(0, 6, {"...k.....",
                    "..kk.....",
                    ".krkkkk..",
                    "krrrrrk..",
                    ".krkkkk..",
                    "..kk.....",
                    "...k....."});
  return pixels.image();
}

QImage AccessMenu() {
  Pixels pixels(16, 16);
  // A dropped-down menu with the mouse pointer on one of its commands.
  pixels.Fill(1, 1, 12, 14, 'g');
  // Covers the grey except for a strip one pixel wide at the right and bottom, which remains as
  // the menu's shadow.
  pixels.Fill(0, 0, 12, 14, 'k');
  pixels.Fill(1, 1, 10, 12, 'w');
  pixels.Fill(2, 2, 6, 1, 'k');
  pixels.Fill(2, 4, 7, 1, 'k');
  // The chosen command: a navy bar across the menu, with its text line drawn in white where the
  // others are black or grey.
  pixels.Fill(1, 6, 10, 3, 'n');
  pixels.Fill(2, 7, 5, 1, 'w');
  pixels.Fill(2, 10, 8, 1, 'g');
  pixels.Fill(2, 11, 6, 1, 'k');
  pixels.Art(8, 5, {"k.......",
                    "kk......",
                    "kwk.....",
                    "kwwk....",
                    "kwwwk...",
                    "kwwwwk..",
                    "kwwwwwk.",
                    "kwwwkkkk",
                    "kwkwk...",
                    "kk.kwk..",
                    "....kk.."});
  return pixels.image();
}

QImage Notepad() {
  Pixels pixels(13, 16);
  pixels.Fill(0, 2, 13, 14, 'k');
  pixels.Fill(1, 3, 11, 12, 'w');
  pixels.Fill(1, 3, 11, 2, 'b');
  for (int line = 0; line < 4; ++line) pixels.Fill(2, 7 + 2 * line, 9, 1, 'c');
  for (int ring = 0; ring < 5; ++ring) {
    // Draws a single column, since the dot paints nothing, at x = 1, 3, 5, 7 and 9. The upper two
    // of its four pixels stand above the pad, which begins at row 2.
    pixels.Art(1 + 2 * ring, 0, {"k.", "k.", "s.", "k."});
  }
  return pixels.image();
}

QImage PowerSwitch() {
  Pixels pixels(15, 15);
  const int cx = 7;
  const int cy = 8;
  // A ring between radius 4 and radius 6, left open at the top where dx is within 3 of the centre.
  // The bar below is three pixels wide, so two clear columns remain on each side of it.
  pixels.Where(cx, cy, [](int dx, int dy) {
    return Pixels::InDisc(dx, dy, 6) && !Pixels::InDisc(dx, dy, 4) &&
           !(dy < 0 && std::abs(dx) <= 3);
  }, 'r');
  pixels.Fill(cx - 1, 0, 3, 9, 'r');
  return pixels.image();
}

QImage TimeClock() {
  Pixels pixels(15, 15);
  // Radius 7 around (7, 7) fills the 15 by 15 canvas to its edges.
  ClockFace(pixels, 7, 7, 7, 'n');
  return pixels.image();
}

QImage TaskList() {
  Pixels pixels(16, 15);
  // A list box of windows, the second one selected, with its scroll bar.
  pixels.Fill(0, 0, 16, 15, 'k');
  pixels.Fill(1, 1, 10, 13, 'w');
  pixels.Fill(1, 4, 10, 3, 'n');
  for (int item = 0; item < 4; ++item) {
    // Items are three rows apart, starting at rows 1, 4, 7 and 10. Item 1 thus falls on the navy
    // bar at rows 4 to 6 and is drawn in white to stay visible.
    const int top = 1 + 3 * item;
    const bool selected = item == 1;
    pixels.Art(2, top, {"kkk", selected ? "kwk" : "kgk"});
    pixels.Fill(6, top + 1, 4 - (item % 2), 1, selected ? 'w' : 'k');
  }
  pixels.Fill(11, 1, 1, 13, 'k');
  pixels.Fill(12, 1, 3, 13, 's');
  // Arrows at both ends and a raised thumb; the dots leave the silver track showing.
  pixels.Art(12, 1, {".k.",
                     "kkk",
                     "...",
                     "...",
                     "www",
                     "sss",
                     "ggg",
                     "...",
                     "...",
                     "...",
                     "...",
                     "kkk",
                     ".k."});
  return pixels.image();
}

// Ties a button's number, which is the even index of its up cell, to the function that draws its
// picture. The size given for the table below has to match its entries: a surplus slot would be
// zero-filled, claiming button 0 with a null function.
struct ButtonPicture {
  int button;
  QImage (*draw)();
};

// Button(i) shows cell i when up and cell i + 1 when pressed; the buttons
// missing here (4, 8, 16, 42 and 52) get a blank face.
constexpr std::array<ButtonPicture, 25> kButtonPictures{{
    {0, Calculator},
    {2, AlarmClock},
    {6, ProgramManager},
    {10, TaskManager},
    {12, CompactDisc},
    {14, CharacterMap},
    {18, FileCabinet},
    {20, SystemEditor},
    {22, WindowInformation},
    {24, Clipboard},
    {26, RunProgram},
    {28, Help},
    {30, ScreenSaver},
    {32, Gauge},
    {34, Write},
    {36, SystemInformation},
    {38, Eject},
    {40, Media},
    {44, CaptionTime},
    {46, ExitDoor},
    {48, AccessMenu},
    {50, Notepad},
    {54, PowerSwitch},
    {56, TimeClock},
    {58, TaskList},
}};

// clang-format on

// A 21 x 21 button face: raised with white light from the top left, or
// pressed in with the bevels turned round.
void ButtonFace(QPainter& painter, QPoint origin, bool pressed) {
  const int last = kCellSize - 1;
  // Pressing swaps light with dark and inner with shade, so the same drawing code makes both
  // faces.
  const QColor light(ColourOf(pressed ? 'k' : 'w'));
  const QColor inner(ColourOf(pressed ? 'g' : 's'));
  const QColor dark(ColourOf(pressed ? 'w' : 'k'));
  const QColor shade(ColourOf(pressed ? 's' : 'g'));
  // Covers the whole cell, which also gives the uninitialised memory of the strip its first value.
  painter.fillRect(QRect(origin, QSize(kCellSize, kCellSize)), QColor(ColourOf('s')));
  painter.fillRect(QRect(origin.x() + 1, origin.y() + 1, last - 1, 1), inner);
  painter.fillRect(QRect(origin.x() + 1, origin.y() + 1, 1, last - 1), inner);
  // Painted after the inner light, so the shade owns the two corners where they meet.
  painter.fillRect(QRect(origin.x() + 1, origin.y() + last - 1, last - 1, 1), shade);
  painter.fillRect(QRect(origin.x() + last - 1, origin.y() + 1, 1, last - 1), shade);
  painter.fillRect(QRect(origin.x(), origin.y(), last, 1), light);
  painter.fillRect(QRect(origin.x(), origin.y(), 1, last), light);
  // The dark edges run the full 21 pixels while the light ones stop at 20, so the bottom left and
  // top right corners are dark.
  painter.fillRect(QRect(origin.x(), origin.y() + last, kCellSize, 1), dark);
  painter.fillRect(QRect(origin.x() + last, origin.y(), 1, kCellSize), dark);
}

QImage ToolBits() {
  QImage strip(kStripColumns * kCellSize, kStripRows * kCellSize, QImage::Format_ARGB32);
  QPainter painter(&strip);
  for (int cell = 0; cell < kStripColumns * kStripRows; ++cell) {
    const bool pressed = cell % 2 == 1;
    // Cells run left to right and then down: cell 27 is column 3 of row 2, with its corner at (63,
    // 42).
    const QPoint origin((cell % kStripColumns) * kCellSize, (cell / kStripColumns) * kCellSize);
    ButtonFace(painter, origin, pressed);
    for (const ButtonPicture& picture : kButtonPictures) {
      // Rounds the cell down to its even partner, so cells 26 and 27 both take the picture of
      // button 26. When no entry matches, the face stays blank.
      if (picture.button != cell - cell % 2) continue;
      const QImage glyph = picture.draw();
      // The picture moves one pixel right and down with the pressed face, so that it seems to sink
      // in with the button.
      const int shift = pressed ? 1 : 0;
      // An odd remainder is rounded down: a picture 16 pixels wide in a cell of 21 starts at
      // offset 2 and leaves 3 on the right.
      const QPoint at(origin.x() + (kCellSize - glyph.width()) / 2 + shift,
                      origin.y() + (kCellSize - glyph.height()) / 2 + shift);
      painter.drawImage(at, glyph);
    }
  }
  // The painter has to let go of the image before it is converted.
  painter.end();
  QList<QRgb> colourTable;
  for (const PaletteEntry& entry : kPalette) colourTable.append(entry.rgb);
  // The strip holds nothing but opaque palette colours by now, so the conversion just swaps each
  // for its index. Threshold dithering takes the nearest entry and spreads no error to
  // neighbouring pixels.
  return strip.convertToFormat(QImage::Format_Indexed8, colourTable, Qt::ThresholdDither);
}

// The program's emblem: a red toolbox carrying a grey strip of three buttons.
// It is laid out on a 21-unit grid and snapped to whole pixels at each size.
QImage Emblem(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  QPainter painter(&image);
  const auto unit = [size](int gridLine) { return (gridLine * size + 10) / kCellSize; };
  // The outline grows with the icon: 1 pixel at sizes 21 and 32, 2 at size 48, and never less than
  // 1 for tiny icons.
  const int line = std::max(1, size / kCellSize);
  const auto area = [&unit](int left, int top, int right, int bottom) {
    // A QRect built from two points includes both, hence the - 1. Areas that share a grid line
    // therefore touch without overlapping.
    return QRect(QPoint(unit(left), unit(top)), QPoint(unit(right) - 1, unit(bottom) - 1));
  };
  const auto fill = [&painter](const QRect& rect, char colour) {
    painter.fillRect(rect, QColor(ColourOf(colour)));
  };
  // Layers four fills, each covering part of the one before: a black outline, the shade, the
  // light, which leaves the shade visible at the right and bottom, and the face, which leaves the
  // light at the top and left.
  const auto bevelled = [&](const QRect& rect, char face, char light, char shade) {
    fill(rect, 'k');
    const QRect inside = rect.adjusted(line, line, -line, -line);
    fill(inside, shade);
    fill(inside.adjusted(0, 0, -line, -line), light);
    fill(inside.adjusted(line, line, -line, -line), face);
  };

  const QRect handleBar = area(6, 1, 15, 4);
  const QRect handleLegs[2] = {area(6, 1, 9, 7), area(12, 1, 15, 7)};
  fill(handleBar, 'k');
  // Bar and legs are all blackened before any grey goes on, so the grey runs through from bar to
  // legs with no outline across the joints.
  for (const QRect& leg : handleLegs) fill(leg, 'k');
  fill(handleBar.adjusted(line, line, -line, -line), 'g');
  // The legs keep no outline at the bottom. They reach below the top of the box, which is painted
  // next and covers their ends.
  for (const QRect& leg : handleLegs) fill(leg.adjusted(line, line, -line, 0), 'g');

  // Light and face are both red, so the only visible bevel is the maroon at the right and bottom.
  bevelled(area(1, 6, 20, 20), 'r', 'r', 'm');
  QRect lid = area(1, 10, 20, 11);
  lid.setHeight(line);
  fill(lid, 'k');
  for (const QRect& latch : {area(3, 8, 6, 12), area(15, 8, 18, 12)}) {
    fill(latch, 'k');
    fill(latch.adjusted(line, line, -line, -line), 's');
  }

  bevelled(area(3, 12, 18, 18), 's', 'w', 'g');
  // Three buttons, each three units wide with one unit of silver between them.
  fill(area(5, 14, 8, 17), 'b');
  fill(area(9, 14, 12, 17), 'y');
  fill(area(13, 14, 16, 17), 'l');
  painter.end();
  return image;
}

void Save(const QImage& image, const QDir& directory, const QString& name) {
  const QString path = directory.filePath(name);
  // The format is given outright, so the extension of the name does not decide it. A failed write
  // throws with the path, and main reports it.
  if (!image.save(path, "PNG")) throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace
}  // namespace tolvane

int main(int argc, char* argv[]) {
  const bool iconOnly = argc == 4 && std::string_view(argv[1]) == "--icon";
  // atoi gives 0 for text that is not a number, so the size check below rejects words as well as
  // zero and negative sizes.
  const int iconSize = iconOnly ? std::atoi(argv[2]) : 0;
  if (!(argc == 2 || (iconOnly && iconSize > 0))) {
    std::fprintf(stderr, "usage: imagegen OUTDIR | imagegen --icon SIZE FILE\n");
    // Wrong arguments exit with 2, a directory or file that cannot be written with 1, and success
    // with 0.
    return 2;
  }
  // Has to be set before the application object is built, because Qt picks its platform plugin
  // then. With "offscreen" the tool needs no display, so it can run in a build.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QGuiApplication application(argc, argv);
  if (iconOnly) {
    if (tolvane::Emblem(iconSize).save(QString::fromLocal8Bit(argv[3]), "PNG")) return 0;
    std::fprintf(stderr, "imagegen: cannot write %s\n", argv[3]);
    return 1;
  }
  const QDir directory(QString::fromLocal8Bit(argv[1]));
  // Creates the directory itself along with any missing parents, and succeeds as well when it
  // already exists.
  if (!directory.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "imagegen: cannot create %s\n", argv[1]);
    return 1;
  }
  // Catches what the drawing and saving code throws. Files written before a failure stay in the
  // directory.
  try {
    tolvane::Save(tolvane::ToolBits(), directory, QStringLiteral("toolbits.png"));
    tolvane::Save(tolvane::Emblem(21), directory, QStringLiteral("tolvane.png"));
    tolvane::Save(tolvane::Emblem(32), directory, QStringLiteral("tolvane-32.png"));
    tolvane::Save(tolvane::Emblem(48), directory, QStringLiteral("tolvane-48.png"));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "imagegen: %s\n", error.what());
    return 1;
  }
  return 0;
}
