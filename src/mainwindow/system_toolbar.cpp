// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/system_toolbar.h"

#include <QPainter>

#include "controls/twips.h"

namespace tolvane {

namespace {

// Shows the free-resource figures and the lock key states in seven panels. The resource monitor's
// FigureRead signal sets a figure's caption, while the keyboard's change handler passes a key to
// its MhState, whose Change signal recolours that key's panel. ShowKeyStates asks the keyboard
// directly but feeds the same monitors, so the first states and later changes take one path. Panel
// indices tie the parts together: 0 to 2 are the figures, 3 to 6 the keys.
constexpr int kCellSize = 375;
constexpr int kPanelHeight = 285;

struct PanelDesign {
  int section;  // 11 the figures, 23 the keys
  int left;
  int width;
  const char* caption;
  const char* tag;
};

// The order is fixed: ShowFigure uses the figure number as the index, and KeyStateChanged adds 3
// to the key's value.
const PanelDesign kPanels[7] = {
    {11, 40, 1430, "System:", "Free System Memory"},
    {11, 1500, 1275, "GDI:", "Free GDI Memory"},
    {11, 2800, 1260, "User:", "Free User Memory"},
    {23, 40, 990, "Num Lock", "Number Lock Status"},
    {23, 1060, 1080, "Caps Lock", "Caps Lock Status"},
    {23, 2180, 1105, "Scroll Lock", "Scroll Lock Status"},
    {23, 3320, 1110, "Insert", "Insert Status"},
};

// The caption prefixes of the three resource panels, by figure.
const char* const kFigurePrefixes[ResourceMonitor::kFigureCount] = {"System: ", "GDI: ", "User: "};

// A number as BASIC's Str$ writes it: a positive one keeps a blank for its sign.
QString NumberText(std::int16_t value) {
  // 57 becomes " 57" and -1 stays "-1", so after a prefix that ends in a blank a positive figure
  // has two blanks before it.
  return (value >= 0 ? QStringLiteral(" ") : QString()) + QString::number(value);
}

}  // namespace

CaptionColourPanel::CaptionColourPanel(QWidget* parent) : SSPanel(parent) {
  SetBevelOuter(Bevel::Inset);
  SetBevelWidth(1);
  // paintEvent covers every pixel: a new figure need not repaint the section below.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptionColourPanel::SetCaptionColour(const QColor& colour) {
  if (colour == captionColour_) return;
  captionColour_ = colour;
  update();
}

void CaptionColourPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Qt does not erase the background of an opaque widget, so the whole rectangle must be filled
  // before the bevel and text.
  painter.fillRect(rect(), colours::Face);
  DrawBevel(painter, rect(), Bevel::Inset, 1);
  painter.setPen(isEnabled() ? captionColour_ : colours::GreyText);
  DrawMnemonicText(painter, rect().adjusted(4, 2, -4, -2), Qt::AlignCenter, caption());
}

MhState::MhState(LockKey key, const char* name) : key_(key) {
  setObjectName(QString::fromLatin1(name));
}

void MhState::Report(bool on) {
  // A disabled monitor drops the report and keeps its old value; a repeated state emits nothing.
  if (!enabled_ || on == value_) return;
  value_ = on;
  emit Change();
}

SystemToolbar::SystemToolbar(QWidget& container, StripHost& host)
    : QObject(&container), host_(host), resourceMonitor_(host) {
  // The two sections and the 30 twips between them fill 8625 twips: 4110 + 30 + 4485.
  SSPanel& figures = host.AddSection(container, 11, 0, 4110);
  SSPanel& keys = host.AddSection(container, 23, 4140, 4485);
  for (int index = 0; index < 7; ++index) {
    const PanelDesign& p = kPanels[index];
    auto* panel = new CaptionColourPanel(p.section == 11 ? &figures : &keys);
    panel->setObjectName(QStringLiteral("SysPanel(%1)").arg(index));
    panel->SetCaption(QString::fromLatin1(p.caption));
    panel->setProperty("tag", QString::fromLatin1(p.tag));
    if (index >= 3) panel->SetCaptionColour(kKeyOffColour);
    // Centres the panel vertically: (375 - 285) / 2 leaves 45 twips above it.
    host.twips().Place(*panel, p.left, (kCellSize - kPanelHeight) / 2, p.width, kPanelHeight);
    SysPanel[index] = panel;
  }

  GetFreeSystemResourcesTimer.setObjectName(QStringLiteral("GetFreeSystemResourcesTimer"));
  GetFreeSystemResourcesTimer.setInterval(100);
  connect(&GetFreeSystemResourcesTimer, &QTimer::timeout, this, &SystemToolbar::ResourceTick);
  connect(&resourceMonitor_, &ResourceMonitor::FigureRead, this, &SystemToolbar::ShowFigure);
  for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
    connect(monitor, &MhState::Change, this, [this, monitor] { KeyStateChanged(*monitor); });
  host.keyboard().SetChangeHandler([this](LockKey key, bool on) {
    for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
      if (monitor->key() == key) monitor->Report(on);
  });
}

// The handler captures this, so it must not outlive the toolbar.
SystemToolbar::~SystemToolbar() { host_.keyboard().SetChangeHandler({}); }

void SystemToolbar::ShowKeyStates() {
  for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
    monitor->Report(host_.keyboard().IsKeyOn(monitor->key()));
}

void SystemToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  // Only switches off, so it has to run after StartTimer to have an effect on the timer.
  if (restrictions.MainEnable) return;
  GetFreeSystemResourcesTimer.stop();
  for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS}) monitor->setEnabled(false);
}

void SystemToolbar::ShowFigure(int figure, std::int16_t percent) {
  SysPanel.at(figure)->SetCaption(QString::fromLatin1(kFigurePrefixes[figure]) +
                                  NumberText(percent) + '%');
}

void SystemToolbar::KeyStateChanged(MhState& monitor) {
  // The key panels stand in the order of the keys.
  SysPanel.at(3 + static_cast<int>(monitor.key()))
      ->SetCaptionColour(monitor.Value() ? kKeyOnColour : kKeyOffColour);
}

}  // namespace tolvane
