// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_strip_host.h"

#include "sim_platform.h"

namespace tolvane {

// Passing no help engine makes the private constructor create a simulated one that this host owns.
TestStripHost::TestStripHost(WindowServices& windows, SystemQueries& system,
                             KeyboardState& keyboard, Shell& shell, UserInterface& ui, Clock& clock)
    : TestStripHost(windows, system, keyboard, shell, ui, clock, nullptr) {}

// All ports, help included, are borrowed from the sim, which must therefore outlive the host.
TestStripHost::TestStripHost(sim::SimPlatform& sim)
    : TestStripHost(sim.windows(), sim.system(), sim.keyboard(), sim.shell(), sim.ui(), sim.clock(),
                    &sim.help()) {}

// ownHelp_ is declared before help_ and so is initialised first; the reference can then bind to it
// when `help` is null.
TestStripHost::TestStripHost(WindowServices& windows, SystemQueries& system,
                             KeyboardState& keyboard, Shell& shell, UserInterface& ui, Clock& clock,
                             HelpEngine* help)
    : windows_(windows),
      system_(system),
      keyboard_(keyboard),
      shell_(shell),
      ui_(ui),
      clock_(clock),
      ownHelp_(help ? nullptr : std::make_unique<sim::SimHelpEngine>()),
      help_(help ? *help : *ownHelp_),
      twips_(system.GetScreenMetrics()) {
  // The form gets its font first, because the menus take theirs from it.
  form.setFont(SmallFont(twips_));
  menus.SetFont(form.font());
}

// The parent widget owns the section; the map only points to it. A repeated index replaces the
// map's entry but leaves the earlier widget with its parent.
SSPanel& TestStripHost::AddSection(QWidget& parent, int index, int left, int width) {
  auto* section = new SSPanel(&parent);
  section->setObjectName(QStringLiteral("XBackPnl(%1)").arg(index));
  twips_.Place(*section, left, 0, width, strip::kCellSize);
  sections[index] = section;
  return *section;
}

// Owned by its section in the same way. Index 5 gives the object name Button(5).
PictureButton& TestStripHost::AddButton(QWidget& section, int index, int left, const char* tag) {
  auto* button = new PictureButton(&section);
  button->setObjectName(QStringLiteral("Button(%1)").arg(index));
  button->setProperty("tag", QString::fromLatin1(tag));
  twips_.Place(*button, left, strip::kCellMargin, strip::kButtonSize, strip::kButtonSize);
  buttons[index] = button;
  return *button;
}

}  // namespace tolvane
