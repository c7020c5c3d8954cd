// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>

#include "mainwindow/strip_host.h"

namespace tolvane {

// The free system, GDI and user resources, watched apart from the panels
// that show them: each tick reads the three figures first, then reports each
// in turn and, when it is below 20, warns and ends the program.
class ResourceMonitor final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFigureCount = 3;

  explicit ResourceMonitor(StripHost& host);

  // Does nothing while a warning is up or once the program is ending.
  void ResourceTick();

 signals:
  // Figure 0 system, 1 GDI, 2 user: only when it differs from the one
  // reported before, since the panels repaint what they are given.
  void FigureRead(int figure, std::int16_t percent);

 private:
  StripHost& host_;
  bool warningShown_ = false;
  std::array<std::optional<std::int16_t>, kFigureCount> reported_;
};

}  // namespace tolvane
