// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/resource_monitor.h"

#include <QChar>
#include <QString>

namespace tolvane {

namespace {

// Polls three free-resource figures and ends the program when one falls too low. ResourceTick
// takes all the readings, then signals the changed ones and checks each against this limit; the
// last values signalled are kept between ticks.
constexpr std::int16_t kLowResources = 20;

struct Figure {
  int which;
  const char* warning;
};

// In the order they are read and shown.
constexpr std::array<Figure, ResourceMonitor::kFigureCount> kFigures = {{
    {GFSR_SYSTEMRESOURCES, "System memory is low. Do not attempt to load any more programs."},
    {GFSR_GDIRESOURCES, "GDI memory is low. Do not attempt to load any more programs."},
    {GFSR_USERRESOURCES, "User memory is low. Do not attempt to load any more programs."},
}};

}  // namespace

ResourceMonitor::ResourceMonitor(StripHost& host) : host_(host) {}

void ResourceMonitor::ResourceTick() {
  // A tick that arrives while the warning box is up, or after it, does nothing.
  if (warningShown_ || host_.ProgramEnding()) return;
  std::array<std::int16_t, kFigureCount> values{};
  for (std::size_t i = 0; i < kFigures.size(); ++i)
    values[i] = host_.systemQueries().GetFreeSystemResources(kFigures[i].which);
  for (std::size_t i = 0; i < kFigures.size(); ++i) {
    // An empty optional differs from every number, so the first tick reports each figure it
    // reaches.
    if (reported_[i] != values[i]) {
      reported_[i] = values[i];
      emit FigureRead(static_cast<int>(i), values[i]);
    }
    // A reading of 20 passes and 19 warns. If GDI is the low one, user is not reported in that
    // tick.
    if (values[i] < kLowResources) {
      // Set before the box opens, because ticks can still arrive while it is up; it is never
      // cleared.
      warningShown_ = true;
      host_.ui().MessageBox(
          QString::fromLatin1(kFigures[i].warning) + QChar(10) +
              QStringLiteral("Close all currently running programs and restart Windows."),
          mb::SystemModal, QStringLiteral("Warning!"));
      host_.EndProgram();
      return;
    }
  }
}

}  // namespace tolvane
