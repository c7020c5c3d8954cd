// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/resource_monitor.h"

#include <QPainter>
#include <array>

namespace tolvane {

namespace {

constexpr std::int16_t kLowResources = 20;

struct Figure {
  int which;
  const char* prefix;
  const char* warning;
};

// In the order they are read and shown.
constexpr std::array<Figure, 3> kFigures = {{
    {GFSR_SYSTEMRESOURCES,
     "System: ", "System memory is low. Do not attempt to load any more programs."},
    {GFSR_GDIRESOURCES, "GDI: ", "GDI memory is low. Do not attempt to load any more programs."},
    {GFSR_USERRESOURCES, "User: ", "User memory is low. Do not attempt to load any more programs."},
}};

// A number as BASIC's Str$ writes it: a positive one keeps a blank for its sign.
QString NumberText(std::int16_t value) {
  return (value >= 0 ? QStringLiteral(" ") : QString()) + QString::number(value);
}

}  // namespace

CaptionColourPanel::CaptionColourPanel(QWidget* parent) : SSPanel(parent) {
  SetBevelOuter(Bevel::Inset);
  SetBevelWidth(1);
}

void CaptionColourPanel::SetCaptionColour(const QColor& colour) {
  if (colour == captionColour_) return;
  captionColour_ = colour;
  update();
}

void CaptionColourPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  DrawBevel(painter, rect(), Bevel::Inset, 1);
  painter.setPen(isEnabled() ? captionColour_ : colours::GreyText);
  DrawMnemonicText(painter, rect().adjusted(4, 2, -4, -2), Qt::AlignCenter, caption());
}

MhState::MhState(LockKey key, const char* name) : key_(key) {
  setObjectName(QString::fromLatin1(name));
}

void MhState::Report(bool on) {
  if (!enabled_ || on == value_) return;
  value_ = on;
  emit Change();
}

ResourceMonitor::ResourceMonitor(SystemQueries& system, UserInterface& ui,
                                 std::function<void()> endProgram)
    : system_(system), ui_(ui), endProgram_(std::move(endProgram)) {}

void ResourceMonitor::ResourceTick(SSPanel& systemPanel, SSPanel& gdiPanel, SSPanel& userPanel) {
  // A tick that arrives while the warning box is up, or after it, does nothing.
  if (warningShown_) return;
  std::array<std::int16_t, 3> values{};
  for (std::size_t i = 0; i < kFigures.size(); ++i)
    values[i] = system_.GetFreeSystemResources(kFigures[i].which);
  const std::array<SSPanel*, 3> panels = {&systemPanel, &gdiPanel, &userPanel};
  for (std::size_t i = 0; i < kFigures.size(); ++i) {
    // Ten times a second: only a figure that changed is written and repainted.
    if (shown_[i] != values[i]) {
      panels[i]->SetCaption(QString::fromLatin1(kFigures[i].prefix) + NumberText(values[i]) + '%');
      shown_[i] = values[i];
    }
    if (values[i] < kLowResources) {
      warningShown_ = true;
      ui_.MessageBox(
          QString::fromLatin1(kFigures[i].warning) + QChar(10) +
              QStringLiteral("Close all currently running programs and restart Windows."),
          mb::SystemModal, QStringLiteral("Warning!"));
      endProgram_();
      return;
    }
  }
}

}  // namespace tolvane
