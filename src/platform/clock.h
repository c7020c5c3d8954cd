// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

namespace tolvane {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime Now() = 0;
};

}  // namespace tolvane
