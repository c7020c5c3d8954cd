// SPDX-License-Identifier: GPL-3.0-or-later
// The System toolbar on the simulated desktop: the free-resource panels, the
// low-resource warning that ends the program, and the lock-key panels; and
// the Linux reading of the free resources from /proc texts.
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "mainwindow/sys_form.h"
#include "platform/linux/linux_system_queries.h"
#include "platform/sim/sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::SimPlatform;

// The second line that every low-resource warning carries after its own sentence.
const QString kRestart =
    QStringLiteral("\nClose all currently running programs and restart Windows.");

// A strip with the System toolbar in front.
class SystemToolbarTest : public StripFixture {
 protected:
  // This only writes the files. The strip is not built until Start(), so a test can still change
  // settings or press keys beforehand.
  void SetUp() override {
    StripFixture::SetUp();
    TolvaneIni("[Settings]\nToolbar=0\n");
  }
  // A separate void function, since ASSERT_TRUE returns from the function it stands in without a
  // value.
  void Start() { ASSERT_TRUE(StartStrip()); }
  QString Caption(int panel) const { return form->SysPanel.at(panel)->caption(); }
  std::vector<QString> ResourceCaptions() const { return {Caption(0), Caption(1), Caption(2)}; }
};

// Checks that a tick queries all three figures first and only then touches the panels, and that 20
// is still high enough to pass without a warning.
TEST_F(SystemToolbarTest, TickReadsAllThreeFiguresBeforeShowingThem) {
  Start();
  EXPECT_EQ(form->FrontToolbar(), kSystemToolbar);
  EXPECT_EQ(form->GetFreeSystemResourcesTimer.interval(), 100);
  EXPECT_TRUE(form->GetFreeSystemResourcesTimer.isActive());
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:", "GDI:", "User:"}));

  sim.system().freeResources = {45, 100, 20};
  std::vector<std::vector<QString>> shownWhileReading;
  // Runs during each query and notes what the panels say at that moment. A figure written too
  // early would show up in a later snapshot.
  sim.system().onResourceQuery = [&](int) { shownWhileReading.push_back(ResourceCaptions()); };
  form->ResourceTick();
  // This also proves that each resource is asked for once, in panel order, so the snapshots below
  // cover all three.
  EXPECT_EQ(sim.system().resourceQueries, (std::vector<int>{0, 1, 2}));
  for (const auto& shown : shownWhileReading)
    EXPECT_EQ(shown, (std::vector<QString>{"System:", "GDI:", "User:"}));
  // 20 itself is no shortage.
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:  45%", "GDI:  100%", "User:  20%"}));
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(sim.shell().terminations, 0);
}

// The captions are filled in panel order and stop at the first shortage. With 80, 15 and 60 the
// System and GDI panels have their figures when the GDI warning appears, while User is still bare.
// A minus sign takes the place of the second space, so -3 is not shifted to the right.
TEST_F(SystemToolbarTest, AFigureBelowTwentyWarnsAndEndsWithoutSaving) {
  struct Case {
    const char* name;
    std::array<std::int16_t, 3> values;
    std::vector<QString> captions;  // as they stand when the warning is shown
    const char* warning;
  };
  const Case cases[] = {
      {"system 19",
       {19, 50, 60},
       {"System:  19%", "GDI:", "User:"},
       "System memory is low. Do not attempt to load any more programs."},
      {"GDI 15",
       {80, 15, 60},
       {"System:  80%", "GDI:  15%", "User:"},
       "GDI memory is low. Do not attempt to load any more programs."},
      {"user 0",
       {80, 90, 0},
       {"System:  80%", "GDI:  90%", "User:  0%"},
       "User memory is low. Do not attempt to load any more programs."},
      {"a negative figure keeps its sign",
       {-3, 90, 90},
       {"System: -3%", "GDI:", "User:"},
       "System memory is low. Do not attempt to load any more programs."},
  };
  // Every case needs a desktop and strip of its own, because a strip warns only once and the
  // counts of messages and terminations must start afresh. The fixture's own sim is not used here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    SimPlatform::WriteFile(local.IniFileName(), "[Settings]\nToolbar=0\n");
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    local.system().freeResources = c.values;
    std::vector<QString> shown;
    // Called while the box is up, which is the only time to see the half-filled panels and to
    // check that the program has not been ended yet.
    local.ui().whileMessageShown = [&] {
      for (int panel = 0; panel < 3; ++panel) shown.push_back(strip.SysPanel.at(panel)->caption());
      EXPECT_EQ(local.shell().terminations, 0);  // the program ends once OK is pressed
    };
    strip.ResourceTick();
    EXPECT_EQ(shown, c.captions);
    // Fatal on purpose: the checks below index the first message.
    ASSERT_EQ(local.ui().messages.size(), 1u);
    EXPECT_EQ(local.ui().messages[0].text, QString::fromLatin1(c.warning) + kRestart);
    EXPECT_EQ(local.ui().messages[0].title, "Warning!");
    EXPECT_EQ(local.ui().messages[0].flags, 4096);  // system-modal, OK only, no icon
    EXPECT_EQ(local.shell().terminations, 1);
    // The settings file must read exactly as it was written, which shows that ending this way
    // saves nothing.
    EXPECT_EQ(SimPlatform::ReadFile(local.IniFileName()), "[Settings]\nToolbar=0\n");
  }
}

// Covers two ways to a second warning: a tick nested inside the open box, and a tick after the box
// has closed. All three figures are low, yet one message and one termination are expected.
TEST_F(SystemToolbarTest, NoSecondWarningWhileOneIsUpNorAfterIt) {
  Start();
  sim.system().freeResources = {10, 10, 10};
  int nestedTicks = 0;
  sim.ui().whileMessageShown = [&] {
    // The box's own event loop keeps the timer running.
    ++nestedTicks;
    form->ResourceTick();
  };
  form->ResourceTick();
  // A nested tick that opened another box would run the hook again and raise this count above 1.
  EXPECT_EQ(nestedTicks, 1);
  // Different figures make a late tick visible: the caption checked at the end must still say 10%,
  // not 5%.
  sim.system().freeResources = {5, 5, 5};
  form->ResourceTick();  // a tick before the program has ended
  EXPECT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.shell().terminations, 1);
  EXPECT_EQ(Caption(0), "System:  10%");
}

// Panels 3 to 6 belong to the four lock keys.
TEST_F(SystemToolbarTest, KeyPanelsFollowTheirKeys) {
  Start();
  for (int panel = 3; panel <= 6; ++panel)
    EXPECT_EQ(form->SysPanel.at(panel)->captionColour(), kKeyOffColour) << panel;
  const struct {
    LockKey key;
    int panel;
    QString caption;
  } keys[] = {{LockKey::NumLock, 3, "Num Lock"},
              {LockKey::CapsLock, 4, "Caps Lock"},
              {LockKey::ScrollLock, 5, "Scroll Lock"},
              {LockKey::Insert, 6, "Insert"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.caption.toStdString());
    for (const bool on : {true, false}) {
      sim.keyboard().Press(k.key, on);
      // All four panels are checked after every key press, so a key that lit a neighbour's panel
      // as well would fail.
      for (int panel = 3; panel <= 6; ++panel) {
        const bool lit = on && panel == k.panel;
        EXPECT_EQ(form->SysPanel.at(panel)->captionColour(), lit ? kKeyOnColour : kKeyOffColour)
            << panel;
      }
      EXPECT_EQ(Caption(k.panel), k.caption);
    }
  }
}

// The keys are pressed before the strip exists, so the panels cannot rely on seeing a change; the
// state must be read at the start. Caps Lock is left off as the contrast.
TEST_F(SystemToolbarTest, KeyPanelsShowTheStateFromTheStart) {
  sim.keyboard().Press(LockKey::NumLock, true);
  sim.keyboard().Press(LockKey::Insert, true);
  Start();
  EXPECT_EQ(form->SysPanel.at(3)->captionColour(), kKeyOnColour);
  EXPECT_EQ(form->SysPanel.at(4)->captionColour(), kKeyOffColour);
  EXPECT_EQ(form->SysPanel.at(6)->captionColour(), kKeyOnColour);
  EXPECT_TRUE(form->keyNUM.Value());
}

// The colour is the one painted, not only the one kept.
TEST_F(SystemToolbarTest, KeyCaptionIsPaintedInItsColour) {
  Start();
  auto paintedColours = [&](int panel) {
    // grab() renders the widget into a pixmap, so this looks at real pixels. The mask drops the
    // alpha byte, leaving only red, green and blue to compare.
    const QImage image = form->SysPanel.at(panel)->grab().toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
    return seen;
  };
  const QRgb darkRed = kKeyOnColour.rgb() & 0xFFFFFF;
  // Without this check before the key press, dark red from some other part of the panel could make
  // the next check pass.
  EXPECT_FALSE(paintedColours(4).contains(darkRed));
  sim.keyboard().Press(LockKey::CapsLock, true);
  EXPECT_TRUE(paintedColours(4).contains(darkRed));
  EXPECT_FALSE(paintedColours(3).contains(darkRed));
}

// One key is on before the start and another is pressed after it, so neither the initial reading
// nor a later change may reach the panels.
TEST_F(SystemToolbarTest, MainEnableFalseLeavesTheToolbarAtRest) {
  TolvaneIni("[Restrictions]\nMainEnable=False\n");
  sim.keyboard().Press(LockKey::CapsLock, true);
  Start();
  EXPECT_FALSE(form->GetFreeSystemResourcesTimer.isActive());
  EXPECT_FALSE(form->Button.at(32)->isEnabled());
  for (MhState* monitor : {&form->keyNUM, &form->keyCAPS, &form->keySCROLL, &form->keyINS})
    EXPECT_FALSE(monitor->isEnabled()) << monitor->objectName().toStdString();
  sim.keyboard().Press(LockKey::ScrollLock, true);
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:", "GDI:", "User:"}));
  for (int panel = 3; panel <= 6; ++panel)
    EXPECT_EQ(form->SysPanel.at(panel)->captionColour(), kKeyOffColour) << panel;
}

// --- the Linux reading ---

constexpr std::string_view kLoadavg = "0.42 1.13 1.53 2/260 13048\n";

// Builds a /proc/meminfo text with amounts in kB. A null `available`, `swapTotal` or `swapFree`
// leaves its line out, while `total` and `free` must not be null. Free is kept well below
// available in the cases, so a reading that used the wrong line would give another percent.
std::string Meminfo(const char* total, const char* free, const char* available,
                    const char* swapTotal, const char* swapFree) {
  std::string text =
      std::string("MemTotal:       ") + total + " kB\nMemFree:        " + free + " kB\n";
  if (available) text += std::string("MemAvailable:   ") + available + " kB\n";
  text += "Buffers:            8080 kB\nCached:          1260780 kB\n";
  if (swapTotal) text += std::string("SwapTotal:       ") + swapTotal + " kB\n";
  if (swapFree) text += std::string("SwapFree:        ") + swapFree + " kB\n";
  return text;
}

TEST(FreeResourcesFromProc, MapsMemoryAndTheTaskTable) {
  struct Case {
    const char* name;
    std::string meminfo;
    std::string_view loadavg;
    std::optional<std::uint64_t> taskSlots;
    // An empty optional means that the figure could not be worked out, which is different from 0.
    std::optional<std::int16_t> system, gdi, user;
  };
  // The load text says 260 tasks exist. Of 32768 slots that leaves 99.2 percent, shown as 99; of
  // 1000 slots 74; of 260 none, a valid 0; with only 100 slots there is no figure. For the swap
  // case, system is (2400000 + 16000000) of 32000000, 57.5 cut to 57, while gdi is 2400000 of
  // 16000000, 15. In the rounding case 599 of 3000 is 19.97 and must give 19, which lies below the
  // warning limit.
  const Case cases[] = {
      // Free memory filled with page cache is still available memory.
      {"healthy, cache-full, no swap", Meminfo("16000000", "320000", "9600000", "0", "0"), kLoadavg,
       32768, 60, 60, 99},
      {"swap counts for the system only",
       Meminfo("16000000", "320000", "2400000", "16000000", "16000000"), kLoadavg, 32768, 57, 15,
       99},
      {"rounded down", Meminfo("3000", "10", "599", "0", "0"), kLoadavg, 1000, 19, 19, 74},
      {"no swap lines", Meminfo("1000", "10", "500", nullptr, nullptr), kLoadavg, 260, 50, 50, 0},
      {"no MemAvailable", Meminfo("1000", "10", nullptr, "0", "0"), kLoadavg, 32768, {}, {}, 99},
      {"more available than total",
       Meminfo("1000", "10", "2000", "0", "0"),
       kLoadavg,
       32768,
       {},
       {},
       99},
      {"unknown task slots", Meminfo("1000", "10", "500", "0", "0"), kLoadavg, {}, 50, 50, {}},
      {"more tasks than slots", Meminfo("1000", "10", "500", "0", "0"), kLoadavg, 100, 50, 50, {}},
      {"nothing read", "", "", 32768, {}, {}, {}},
      {"garbage", "MemTotal: lots\nMemAvailable: some\n", "1 2 3 x/y", 32768, {}, {}, {}},
  };
  // The three results are compared one by one, since memory and tasks fail independently: a
  // missing MemAvailable empties system and gdi but leaves user at 99.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FreeResources shares = FreeResourcesFrom(c.meminfo, c.loadavg, c.taskSlots);
    EXPECT_EQ(shares.system, c.system);
    EXPECT_EQ(shares.gdi, c.gdi);
    EXPECT_EQ(shares.user, c.user);
  }
}

// sysinfo(2) says when /proc must be read again: small drifts wait for the
// once-a-second reading, anything that could move a shown percent does not.
TEST(FreeResourcesFromProc, ReadAgainWhenSysinfoShowsAMoveThatCouldShow) {
  // The thresholds below follow from these totals: a thousandth of 1'000'000 is 1000 for memory,
  // and a thousandth of 500'000 is 500 for swap.
  const MemoryState read{1'000'000, 400'000, 20'000, 8'000, 500'000, 250'000, 300};
  // Applies the change to a copy, so every case starts from the same reading and differs only in
  // what its lambda touches.
  const auto with = [&read](auto change) {
    MemoryState now = read;
    change(now);
    return now;
  };
  // The pairs sit on either side of the limit: 999 is drift and 1000 is a move, 499 is drift and
  // 500 is a move. Both directions count. The totals and the number of tasks have no such
  // tolerance, so a change of 1 is enough.
  const struct {
    const char* name;
    MemoryState now;
    bool moved;
  } cases[] = {
      {"unchanged", read, false},
      {"free memory drifts by less than a thousandth",
       with([](MemoryState& m) { m.freeram -= 999; }), false},
      {"free memory falls by a thousandth", with([](MemoryState& m) { m.freeram -= 1000; }), true},
      {"free memory rises by a thousandth", with([](MemoryState& m) { m.freeram += 1000; }), true},
      {"buffers grow", with([](MemoryState& m) { m.bufferram += 1500; }), true},
      {"shared memory shrinks", with([](MemoryState& m) { m.sharedram -= 1000; }), true},
      {"swap drifts", with([](MemoryState& m) { m.freeswap -= 499; }), false},
      {"swap is taken", with([](MemoryState& m) { m.freeswap -= 500; }), true},
      {"one task more", with([](MemoryState& m) { ++m.procs; }), true},
      {"memory added", with([](MemoryState& m) { m.totalram += 1; }), true},
      {"swap switched off", with([](MemoryState& m) { m.totalswap = m.freeswap = 0; }), true},
  };
  for (const auto& c : cases) EXPECT_EQ(MayHaveMovedSince(read, c.now), c.moved) << c.name;
  // With a tiny total, a thousandth is nothing: every change counts.
  const MemoryState tiny{999, 500, 0, 0, 0, 0, 1};
  // In whole numbers 999 / 1000 is 0, so even the step from 500 to 499 has to count.
  MemoryState tinyNow = tiny;
  tinyNow.freeram = 499;
  EXPECT_TRUE(MayHaveMovedSince(tiny, tinyNow));
}

}  // namespace
}  // namespace tolvane
