// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mainwindow/sys_form.h"
#include "sim_platform.h"

namespace tolvane {

// A strip on a fresh simulated desktop with CD-audio and multimedia drivers,
// so that every toolbar exists unless a test restricts it.
class StripFixture : public testing::Test {
 protected:
  sim::SimPlatform sim;
  std::unique_ptr<SysForm> form;

  void SetUp() override { SystemIni("[mci]\nCDAudio=cdda\n"); }
  void SystemIni(const std::string& contents) {
    sim::SimPlatform::WriteFile(sim.SystemIniName(), contents);
  }
  void TolvaneIni(const std::string& contents) {
    sim::SimPlatform::WriteFile(sim.IniFileName(), contents);
  }
  // False when the strip ends at once (another instance, everything restricted).
  bool StartStrip() {
    form = std::make_unique<SysForm>(sim.platform());
    return form->StartUp();
  }
};

}  // namespace tolvane
