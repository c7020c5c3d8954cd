// SPDX-License-Identifier: GPL-3.0-or-later
// The System toolbar on the simulated desktop: the free-resource panels, the
// low-resource warning that ends the program, and the lock-key panels; the
// Linux reading of the free resources from /proc texts and X server figures;
// and that reading on the X display, where there is one.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "desktop_tools.h"
#include "linux_system_queries.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "sim_platform.h"
#include "strip_fixture.h"
#include "x11_connection.h"
#include "x11_server_resources.h"

namespace tolvane {
namespace {

using desktop::DescriptorsOn;
using sim::SimPlatform;

// The second part of each low-resource warning. The leading newline puts it on a line of its own
// below the sentence that names the short resource, and the tests compare the two joined as one
// exact string.
const QString kRestart =
    QStringLiteral("\nClose all currently running programs and restart Windows.");

// A strip with the System toolbar in front.
class SystemToolbarTest : public StripFixture {
 protected:
  // The fixture's own set-up goes first, since the settings file is written through it. The strip
  // is not started here, so that a test can still change settings or press keys before it calls
  // Start.
  void SetUp() override {
    StripFixture::SetUp();
    TolvaneIni("[Settings]\nToolbar=0\n");
  }
  // Kept apart from SetUp for the tests that need a state in place before the strip first reads
  // its settings and keys. ASSERT_TRUE needs a function that returns void, hence the wrapper.
  void Start() { ASSERT_TRUE(StartStrip()); }
  QString Caption(int panel) const { return form->systemToolbar->SysPanel.at(panel)->caption(); }
  std::vector<QString> ResourceCaptions() const { return {Caption(0), Caption(1), Caption(2)}; }
};

// The hook on the simulated query copies the captions at the moment of each reading. If the tick
// wrote one caption before it had read the next figure, a later copy would already hold a percent.
TEST_F(SystemToolbarTest, TickReadsAllThreeFiguresBeforeShowingThem) {
  Start();
  EXPECT_EQ(form->FrontToolbar(), kSystemToolbar);
  EXPECT_EQ(form->systemToolbar->GetFreeSystemResourcesTimer.interval(), 100);
  EXPECT_TRUE(form->systemToolbar->GetFreeSystemResourcesTimer.isActive());
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:", "GDI:", "User:"}));

  sim.system().freeResources = {45, 100, 20};
  std::vector<std::vector<QString>> shownWhileReading;
  sim.system().onResourceQuery = [&](int) { shownWhileReading.push_back(ResourceCaptions()); };
  form->ResourceTick();
  // The three queries in this order also prove that the hook ran, so the loop below has copies to
  // compare.
  EXPECT_EQ(sim.system().resourceQueries, (std::vector<int>{0, 1, 2}));
  for (const auto& shown : shownWhileReading)
    EXPECT_EQ(shown, (std::vector<QString>{"System:", "GDI:", "User:"}));
  // 20 itself is no shortage.
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:  45%", "GDI:  100%", "User:  20%"}));
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(sim.shell().terminations, 0);
}

// The tick shows the figures in panel order and stops at the first one below 20. With 80, 15, 60
// the first panel gets 80% and the second 15%, then the GDI warning comes up while the third still
// has its bare caption.
TEST_F(SystemToolbarTest, AFigureBelowTwentyWarnsAndEndsWithoutSaving) {
  struct Case {
    const char* name;
    // In the order System, GDI, User, signed so that a negative figure can be given. A figure of 0
    // or more has a blank where the minus would stand, hence two spaces in "System:  19%" and one
    // in "System: -3%".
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
  // Each case gets a platform and a strip of its own, because a strip that has warned once does
  // not warn again. The strip is declared after its platform and so is destroyed before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    SimPlatform::WriteFile(local.IniFileName(), "[Settings]\nToolbar=0\n");
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    local.system().freeResources = c.values;
    std::vector<QString> shown;
    // Runs while the simulated message box is up, between the warning and the end of the program.
    // It is the one moment at which the half-filled captions can be compared; without a warning
    // the list stays empty and the comparison fails.
    local.ui().whileMessageShown = [&] {
      for (int panel = 0; panel < 3; ++panel)
        shown.push_back(strip.systemToolbar->SysPanel.at(panel)->caption());
      EXPECT_EQ(local.shell().terminations, 0);  // the program ends once OK is pressed
    };
    strip.ResourceTick();
    EXPECT_EQ(shown, c.captions);
    ASSERT_EQ(local.ui().messages.size(), 1u);
    EXPECT_EQ(local.ui().messages[0].text, QString::fromLatin1(c.warning) + kRestart);
    EXPECT_EQ(local.ui().messages[0].title, "Warning!");
    EXPECT_EQ(local.ui().messages[0].flags, 4096);  // system-modal, OK only, no icon
    EXPECT_EQ(local.shell().terminations, 1);
    // The settings file still has the exact text written above, so ending on a warning has saved
    // nothing.
    EXPECT_EQ(SimPlatform::ReadFile(local.IniFileName()), "[Settings]\nToolbar=0\n");
  }
}

// The warning has to hold off further ticks from before its box opens. If the guard were set only
// after the box had closed, the nested tick would open another box, whose own nested tick would
// open the next, without end.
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
  // One nested tick means that one box was opened: the tick inside it came back without a message
  // of its own.
  EXPECT_EQ(nestedTicks, 1);
  sim.system().freeResources = {5, 5, 5};
  form->ResourceTick();  // a tick before the program has ended
  EXPECT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.shell().terminations, 1);
  // The caption still has the 10 of the tick that warned, not the later 5: once the warning has
  // been given, a tick leaves the panels as they are.
  EXPECT_EQ(Caption(0), "System:  10%");
}

// After each press the colours of the four key panels are checked, not just that of the key's own
// panel, so a key wired to a neighbour's panel shows up as well.
TEST_F(SystemToolbarTest, KeyPanelsFollowTheirKeys) {
  Start();
  for (int panel = 3; panel <= 6; ++panel)
    EXPECT_EQ(form->systemToolbar->SysPanel.at(panel)->captionColour(), kKeyOffColour) << panel;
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
    // On first, then off, so that each key leaves its panel grey. A key left on would keep its
    // panel lit and break the expectation for the keys after it.
    for (const bool on : {true, false}) {
      sim.keyboard().Press(k.key, on);
      for (int panel = 3; panel <= 6; ++panel) {
        const bool lit = on && panel == k.panel;
        EXPECT_EQ(form->systemToolbar->SysPanel.at(panel)->captionColour(),
                  lit ? kKeyOnColour : kKeyOffColour)
            << panel;
      }
      EXPECT_EQ(Caption(k.panel), k.caption);
    }
  }
}

// The keys are pressed before the strip exists, so no change reaches it afterwards. The colours
// can be right only if the state is read during start-up.
TEST_F(SystemToolbarTest, KeyPanelsShowTheStateFromTheStart) {
  sim.keyboard().Press(LockKey::NumLock, true);
  sim.keyboard().Press(LockKey::Insert, true);
  Start();
  EXPECT_EQ(form->systemToolbar->SysPanel.at(3)->captionColour(), kKeyOnColour);
  EXPECT_EQ(form->systemToolbar->SysPanel.at(4)->captionColour(), kKeyOffColour);
  EXPECT_EQ(form->systemToolbar->SysPanel.at(6)->captionColour(), kKeyOnColour);
  EXPECT_TRUE(form->systemToolbar->keyNUM.Value());
}

// The colour is the one painted, not only the one kept.
TEST_F(SystemToolbarTest, KeyCaptionIsPaintedInItsColour) {
  Start();
  // Renders the panel into an image and collects the distinct colours. The mask drops the alpha
  // byte, which would otherwise keep a painted pixel from equalling the colour it is compared
  // with.
  auto paintedColours = [&](int panel) {
    const QImage image = form->systemToolbar->SysPanel.at(panel)->grab().toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
    return seen;
  };
  const QRgb darkRed = kKeyOnColour.rgb() & 0xFFFFFF;
  // Shows first that dark red occurs nowhere in the panel at rest, neither in its frame nor its
  // background. Without this the check after the key press would prove nothing.
  EXPECT_FALSE(paintedColours(4).contains(darkRed));
  sim.keyboard().Press(LockKey::CapsLock, true);
  EXPECT_TRUE(paintedColours(4).contains(darkRed));
  EXPECT_FALSE(paintedColours(3).contains(darkRed));
}

// Caps Lock goes on before the start and Scroll Lock after it. The panels stay grey both times, so
// a disabled monitor neither takes up the state at start-up nor follows later changes.
TEST_F(SystemToolbarTest, MainEnableFalseLeavesTheToolbarAtRest) {
  TolvaneIni("[Restrictions]\nMainEnable=False\n");
  sim.keyboard().Press(LockKey::CapsLock, true);
  Start();
  EXPECT_FALSE(form->systemToolbar->GetFreeSystemResourcesTimer.isActive());
  EXPECT_FALSE(form->Button.at(button::kSystemToolbar)->isEnabled());
  for (MhState* monitor : {&form->systemToolbar->keyNUM, &form->systemToolbar->keyCAPS,
                           &form->systemToolbar->keySCROLL, &form->systemToolbar->keyINS})
    EXPECT_FALSE(monitor->isEnabled()) << monitor->objectName().toStdString();
  sim.keyboard().Press(LockKey::ScrollLock, true);
  EXPECT_EQ(ResourceCaptions(), (std::vector<QString>{"System:", "GDI:", "User:"}));
  for (int panel = 3; panel <= 6; ++panel)
    EXPECT_EQ(form->systemToolbar->SysPanel.at(panel)->captionColour(), kKeyOffColour) << panel;
}

// --- the Linux reading ---

constexpr std::string_view kLoadavg = "0.42 1.13 1.53 2/260 13048\n";

// Builds a /proc/meminfo text with amounts in kB. A null for available, swapTotal or swapFree
// leaves that line out, as the cases with missing lines need; total and free go in unconditionally
// and must not be null.
std::string Meminfo(const char* total, const char* free, const char* available,
                    const char* swapTotal, const char* swapFree) {
  std::string text =
      std::string("MemTotal:       ") + total + " kB\nMemFree:        " + free + " kB\n";
  if (available) text += std::string("MemAvailable:   ") + available + " kB\n";
  // Fixed lines that the reading has to pass over: the expected figures come from MemAvailable,
  // the swap lines and the total.
  text += "Buffers:            8080 kB\nCached:          1260780 kB\n";
  if (swapTotal) text += std::string("SwapTotal:       ") + swapTotal + " kB\n";
  if (swapFree) text += std::string("SwapFree:        ") + swapFree + " kB\n";
  return text;
}

// /proc/pressure/memory with these avg10 shares; the longer averages do not count.
std::string MemoryPressure(const char* someAvg10, const char* fullAvg10) {
  // Both lines have an avg10, and the figure must come from the "full" one. With 1 % of memory
  // left and shares of 72.31 and 41.07, the full share gives 7, while the "some" share would give
  // 5.
  return std::string("some avg10=") + someAvg10 + " avg60=3.20 avg300=1.05 total=81712345\n" +
         "full avg10=" + fullAvg10 + " avg60=1.10 avg300=0.40 total=40017012\n";
}
// No task waited for memory, so the pressure takes nothing off and the system figure follows from
// the memory amounts alone.
const std::string kCalm = MemoryPressure("0.00", "0.00");

// 16 GB of RAM, 85 % of it in use, no swap: a browser with many tabs.
const std::string kBusyNoSwap = Meminfo("16000000", "320000", "2400000", "0", "0");

// 256 client slots, the server's default.
constexpr std::uint32_t kDefaultIdMask = 0x1FFFFF;
constexpr std::uint64_t kMiB = 1024 * 1024;
// 60 of 256 slots are taken, which leaves 196, or 76 %. With the 2400000 kB still available in
// kBusyNoSwap the pixmaps' own share is 88, so the client slots decide GDI here.
const XServerFigures kOrdinaryDesktop{kDefaultIdMask, 60, 300 * kMiB};

// System is 100 times the square root of what can be obtained over the total, swap included on
// both sides, rounded down. 2400000 kB of memory and 16000000 kB of free swap out of 32000000 kB
// are 0.575, whose root gives 75. User is the share of task slots still free: 260 tasks in 1000
// slots leave 74.
TEST(FreeResourcesFromProc, MapsMemoryAndTheTaskTable) {
  struct Case {
    const char* name;
    std::string meminfo;
    std::string_view loadavg;
    std::optional<std::uint64_t> taskSlots;
    // Empty means that the figure could not be worked out, because an input is missing or
    // contradicts itself. It must not turn into 0, which the strip would take for a shortage and
    // end the program.
    std::optional<std::int16_t> system, gdi, user;
  };
  // Without server figures, GDI is the system figure.
  const Case cases[] = {
      // Free memory filled with page cache is still available memory.
      {"healthy, cache-full, no swap", Meminfo("16000000", "320000", "9600000", "0", "0"), kLoadavg,
       32768, 77, 77, 99},
      {"free swap counts", Meminfo("16000000", "320000", "2400000", "16000000", "16000000"),
       kLoadavg, 32768, 75, 75, 99},
      {"rounded down", Meminfo("3000", "10", "599", "0", "0"), kLoadavg, 1000, 44, 44, 74},
      {"just under 4 % left", Meminfo("10000", "10", "399", "0", "0"), kLoadavg, 1000, 19, 19, 74},
      {"4 % left", Meminfo("10000", "10", "400", "0", "0"), kLoadavg, 1000, 20, 20, 74},
      {"no swap lines", Meminfo("1000", "10", "500", nullptr, nullptr), kLoadavg, 260, 70, 70, 0},
      {"no MemAvailable", Meminfo("1000", "10", nullptr, "0", "0"), kLoadavg, 32768, {}, {}, 99},
      {"more available than total",
       Meminfo("1000", "10", "2000", "0", "0"),
       kLoadavg,
       32768,
       {},
       {},
       99},
      {"more swap free than swap",
       Meminfo("1000", "10", "500", "100", "200"),
       kLoadavg,
       32768,
       {},
       {},
       99},
      {"unknown task slots", Meminfo("1000", "10", "500", "0", "0"), kLoadavg, {}, 70, 70, {}},
      {"more tasks than slots", Meminfo("1000", "10", "500", "0", "0"), kLoadavg, 100, 70, 70, {}},
      {"nothing read", "", "", 32768, {}, {}, {}},
      {"garbage", "MemTotal: lots\nMemAvailable: some\n", "1 2 3 x/y", 32768, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pressure is calm and there are no server figures in these cases, so the memory text and
    // the task table alone decide the outcome.
    const FreeResources shares =
        FreeResourcesFrom(c.meminfo, kCalm, c.loadavg, c.taskSlots, std::nullopt);
    EXPECT_EQ(shares.system, c.system);
    EXPECT_EQ(shares.gdi, c.gdi);
    EXPECT_EQ(shares.user, c.user);
  }
}

// The program ends below 20: a busy but healthy desktop must stay above,
// one that thrashes must not.
TEST(FreeResourcesFromProc, BusyButHealthyReadsAtLeastTwentyInAllThree) {
  // 15 % of memory left reads as 38, since the root of 0.15 is 0.387. The root is what keeps such
  // a desktop well above 20; the plain percent would already be a shortage.
  const struct {
    const char* name;
    std::string memoryPressure;
    std::optional<XServerFigures> server;
    std::int16_t system, gdi;
  } cases[] = {
      {"calm", kCalm, kOrdinaryDesktop, 38, 76},
      {"no PSI in this kernel", "", kOrdinaryDesktop, 38, 76},
      {"no X-Resource extension", kCalm, std::nullopt, 38, 38},
      {"neither", "", std::nullopt, 38, 38},
      {"a task waits now and then", MemoryPressure("8.50", "0.40"), kOrdinaryDesktop, 38, 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FreeResources shares =
        FreeResourcesFrom(kBusyNoSwap, c.memoryPressure, kLoadavg, 32768, c.server);
    EXPECT_EQ(shares.system, c.system);
    EXPECT_EQ(shares.gdi, c.gdi);
    // 260 of 32768 task slots are in use, which leaves 99.2 %, rounded down.
    EXPECT_EQ(shares.user, 99);
  }
}

// The obtainable share is multiplied by the part of the time that was not fully stalled before the
// root is taken. 10 % left and 60 % stalled make 0.1 * 0.4 = 0.04, which reads exactly 20; at
// 60.01 % the product drops just under that and the figure is 19.
TEST(FreeResourcesFromProc, SystemReadsBelowTwentyOnlyWhenMemoryRunsOutOrThrashes) {
  const struct {
    const char* name;
    std::string meminfo, memoryPressure;
    std::optional<std::int16_t> system;
  } cases[] = {
      {"thrashing: 1 % left, all tasks stalled 41 % of the time",
       Meminfo("16000000", "20000", "160000", "0", "0"), MemoryPressure("72.31", "41.07"), 7},
      {"thrashing with the swap almost gone",
       Meminfo("16000000", "20000", "240000", "8000000", "80000"), MemoryPressure("64.00", "23.50"),
       10},
      {"3 % left, nothing stalled yet", Meminfo("16000000", "20000", "480000", "0", "0"), kCalm,
       17},
      {"3 % left, no PSI", Meminfo("16000000", "20000", "480000", "0", "0"), "", 17},
      // RAM full but swap to go to: the kernel swaps, gently.
      {"swap present", Meminfo("16000000", "20000", "160000", "8000000", "6000000"),
       MemoryPressure("9.00", "3.00"), 49},
      // One program against its cgroup's limit stalls, the rest goes on.
      {"heavy stalls with half the memory free", Meminfo("16000000", "20000", "8000000", "0", "0"),
       MemoryPressure("95.00", "60.00"), 44},
      {"10 % left and stalled 60 % of the time", Meminfo("16000000", "20000", "1600000", "0", "0"),
       MemoryPressure("80.00", "60.00"), 20},
      {"10 % left and stalled a little longer", Meminfo("16000000", "20000", "1600000", "0", "0"),
       MemoryPressure("80.00", "60.01"), 19},
      {"stalled all the time", Meminfo("16000000", "20000", "8000000", "0", "0"),
       MemoryPressure("100.00", "100.00"), 0},
      {"pressure unreadable counts as calm", kBusyNoSwap, "full avg10=lots avg60=0.00\n", 38},
      {"pressure beyond all the time counts as calm", kBusyNoSwap, MemoryPressure("0.00", "100.01"),
       38},
      {"a pressure of one decimal counts as calm", kBusyNoSwap, MemoryPressure("0.00", "60.5"), 38},
      {"no memory figures", "", MemoryPressure("72.31", "41.07"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A pressure text that is absent, malformed or out of range counts as no pressure, but missing
    // memory figures give no result at all, however high the pressure is.
    EXPECT_EQ(FreeSystemShare(c.meminfo, c.memoryPressure), c.system);
  }
}

// GDI is the smaller of two shares: client slots still free, and obtainable memory against that
// memory plus the pixmaps. 10240 MiB of pixmaps are 10485760 kB; with 2400000 kB left that is
// 2400000 / 12885760, or 18, below the 76 of the client slots.
TEST(FreeResourcesFromProc, GdiIsTheXServersClientSlotsAndPixmapMemory) {
  const struct {
    const char* name;
    std::string meminfo;
    // The fields are the id mask, the number of clients and the pixmap bytes. The number of slots
    // is 2^29 divided by the mask plus one: 0x1FFFFF gives 256, and 0x3FFFF gives 2048.
    XServerFigures server;
    std::optional<std::int16_t> gdi;
  } cases[] = {
      {"ordinary desktop", kBusyNoSwap, kOrdinaryDesktop, 76},
      {"client table nearly full", kBusyNoSwap, {kDefaultIdMask, 210, 64 * kMiB}, 17},
      {"every slot taken", kBusyNoSwap, {kDefaultIdMask, 256, 64 * kMiB}, 0},
      {"more clients than slots", kBusyNoSwap, {kDefaultIdMask, 257, 64 * kMiB}, std::nullopt},
      {"started with -maxclients 2048", kBusyNoSwap, {0x3FFFF, 210, 64 * kMiB}, 89},
      // 2.4 GB left: the pixmaps' 300 MiB is 88 % of what they could grow to.
      {"pixmaps decide when the clients are few",
       kBusyNoSwap,
       {kDefaultIdMask, 10, 300 * kMiB},
       88},
      {"pixmaps hold four times what is left", kBusyNoSwap, {kDefaultIdMask, 60, 10240 * kMiB}, 18},
      {"free swap is room for pixmaps too",
       Meminfo("16000000", "320000", "2400000", "8000000", "8000000"),
       {kDefaultIdMask, 60, 10240 * kMiB},
       49},
      {"no memory figures", "", kOrdinaryDesktop, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FreeGdiShare(c.meminfo, kCalm, c.server), c.gdi);
  }
}

// sysinfo(2) says when /proc must be read again: small drifts wait for the
// once-a-second reading, anything that could move a shown percent does not.
TEST(FreeResourcesFromProc, ReadAgainWhenSysinfoShowsAMoveThatCouldShow) {
  const MemoryState read{1'000'000, 400'000, 20'000, 8'000, 500'000, 250'000, 300};
  // Makes a copy of the reading with one thing changed, so that each case names just its
  // difference and the base reading stays the same for the others.
  const auto with = [&read](auto change) {
    MemoryState now = read;
    change(now);
    return now;
  };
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
  // The limit is a thousandth of the matching total: 1000 for free, buffer and shared memory, 500
  // for swap. Reaching it counts as a move. A change in the number of tasks or in either total
  // counts whatever its size.
  for (const auto& c : cases) EXPECT_EQ(MayHaveMovedSince(read, c.now), c.moved) << c.name;
  // With a tiny total, a thousandth is nothing: every change counts.
  const MemoryState tiny{999, 500, 0, 0, 0, 0, 1};
  MemoryState tinyNow = tiny;
  // 999 / 1000 is 0 in whole numbers, so a change of one unit is already past the limit.
  tinyNow.freeram = 499;
  EXPECT_TRUE(MayHaveMovedSince(tiny, tinyNow));
}

// Between readings, the figures stay while their inputs stay in the steady
// ranges of the last reading. Every figure is monotonic in its input, so a
// range is right when its ends show what the reading showed and one step
// beyond either end shows something else.
TEST(FreeResourcesFromProc, SteadyRangesEndWhereAFigureChanges) {
  using Figures = std::pair<std::optional<std::int16_t>, std::optional<std::int16_t>>;
  const struct {
    const char* name;
    // In kB, and small on purpose: with a total of 1000 the loop below can try each possible
    // amount.
    std::uint64_t ram, swap;
    std::string memoryPressure;
    std::optional<XServerFigures> server;
    // With few client slots free, GDI is that share over a wider range than the pixmaps'.
    bool endsWhereGdiChanges;
  } settings[] = {
      {"no swap, calm", 1000, 0, kCalm, std::nullopt, true},
      {"swap, stalled now and then", 700, 300, MemoryPressure("50.00", "37.50"), std::nullopt,
       true},
      {"stalled all the time", 1000, 0, MemoryPressure("100.00", "100.00"), std::nullopt, true},
      {"pixmaps decide GDI", 1000, 0, kCalm, XServerFigures{kDefaultIdMask, 0, 300 * 1024}, true},
      {"no pixmaps", 1000, 0, kCalm, XServerFigures{kDefaultIdMask, 0, 0}, true},
      {"client slots cap GDI", 1000, 0, kCalm, XServerFigures{kDefaultIdMask, 128, 300 * 1024},
       false},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    const std::uint64_t total = setting.ram + setting.swap;
    // Spreads one amount over memory first and swap after it. With 700 of memory and 300 of swap,
    // 800 becomes 700 available and 100 of free swap. The figures depend on the sum, so the loop
    // needs a single variable.
    const auto meminfo = [&](std::uint64_t obtainable) {
      const std::uint64_t available = std::min(obtainable, setting.ram);
      return Meminfo(std::to_string(setting.ram).c_str(), "10", std::to_string(available).c_str(),
                     std::to_string(setting.swap).c_str(),
                     std::to_string(obtainable - available).c_str());
    };
    // The task text and slots stay fixed, so a difference between two results comes from the
    // memory amount alone.
    const auto figures = [&](std::uint64_t obtainable) {
      const FreeResources shares = FreeResourcesFrom(meminfo(obtainable), setting.memoryPressure,
                                                     kLoadavg, 32768, setting.server);
      return Figures{shares.system, shares.gdi};
    };
    // Example for the calm case without swap: 999 of 1000 shows 99. The figure holds down to 981,
    // whose root is still above 0.99, so the fall is 18; at 1000 it turns to 100, so the rise is
    // 0.
    for (std::uint64_t obtainable = 0; obtainable <= total; ++obtainable) {
      SCOPED_TRACE(obtainable);
      const SteadyFigures steady = SteadyFiguresFrom(meminfo(obtainable), setting.memoryPressure,
                                                     kLoadavg, 32768, setting.server);
      const Figures shown = figures(obtainable);
      // The ranges must not reach below nothing or above the total. This is asserted before the
      // subtraction, as the numbers are unsigned and a larger fall would wrap round to a huge
      // amount.
      ASSERT_LE(steady.memoryFall, obtainable);
      ASSERT_LE(steady.memoryRise, total - obtainable);
      const std::uint64_t least = obtainable - steady.memoryFall;
      const std::uint64_t most = obtainable + steady.memoryRise;
      ASSERT_EQ(figures(least), shown);
      ASSERT_EQ(figures(most), shown);
      if (!setting.endsWhereGdiChanges) continue;
      // At 0 there is no step further down, and the unsigned subtraction would wrap. When a figure
      // is the same over the whole range, as when stalled all the time, neither end has a step
      // beyond it to check.
      if (least > 0) {
        ASSERT_NE(figures(least - 1), shown);
      }
      if (most < total) {
        ASSERT_NE(figures(most + 1), shown);
      }
    }
  }

  // The slot counts cover both sides of one percent per task: with 100 slots each task is a whole
  // point and both ranges are 0, while with 4096 a point spans about 41 tasks. 260 and 999 do not
  // divide evenly and test the rounding.
  for (const std::uint64_t taskSlots : {100, 260, 999, 4096}) {
    SCOPED_TRACE(taskSlots);
    const auto loadavg = [](std::uint64_t tasks) {
      return "0.42 1.13 1.53 2/" + std::to_string(tasks) + " 13048\n";
    };
    const auto user = [&](std::uint64_t tasks) { return FreeUserShare(loadavg(tasks), taskSlots); };
    for (std::uint64_t tasks = 0; tasks <= taskSlots; ++tasks) {
      SCOPED_TRACE(tasks);
      const SteadyFigures steady =
          SteadyFiguresFrom(kBusyNoSwap, kCalm, loadavg(tasks), taskSlots, {});
      // As with memory, the bounds are asserted first so that the unsigned differences below
      // cannot wrap.
      ASSERT_LE(steady.tasksFall, tasks);
      ASSERT_LE(steady.tasksRise, taskSlots - tasks);
      const std::uint64_t fewest = tasks - steady.tasksFall;
      const std::uint64_t most = tasks + steady.tasksRise;
      ASSERT_EQ(user(fewest), user(tasks));
      ASSERT_EQ(user(most), user(tasks));
      if (fewest > 0) {
        ASSERT_NE(user(fewest - 1), user(tasks));
      }
      if (most < taskSlots) {
        ASSERT_NE(user(most + 1), user(tasks));
      }
    }
  }

  // What cannot be read keeps its figure whatever happens: nothing to watch.
  const SteadyFigures unknown = SteadyFiguresFrom("", kCalm, "", std::nullopt, std::nullopt);
  // The largest value stands for no limit. A range of 0 would mean the opposite: that the
  // slightest change calls for a new reading.
  EXPECT_EQ(unknown.memoryFall, UINT64_MAX);
  EXPECT_EQ(unknown.memoryRise, UINT64_MAX);
  EXPECT_EQ(unknown.tasksFall, UINT64_MAX);
  EXPECT_EQ(unknown.tasksRise, UINT64_MAX);
}

// Between readings sysinfo(2) tells whether free memory or the tasks moved
// beyond the steady ranges; only then is /proc read before the second is up.
TEST(FreeResourcesFromProc, ReadAgainWhenSysinfoShowsAMoveBeyondTheSteadyRange) {
  // In order: memory may fall by 1000 kB or rise by 500 kB, and the tasks may fall or rise by 10.
  // The two memory limits differ, so a mix-up of the directions fails a case.
  const SteadyFigures steady{1000, 500, 10, 10};
  // In kB: a unit of 1024 bytes.
  const MemoryState read{1'000'000, 400'000, 20'000, 8'000, 500'000, 250'000, 300, 1024};
  const auto with = [&read](auto change) {
    MemoryState now = read;
    change(now);
    return now;
  };
  const struct {
    const char* name;
    MemoryState now;
    bool couldShow;
  } cases[] = {
      {"unchanged", read, false},
      {"free memory falls to the least", with([](MemoryState& m) { m.freeram -= 1000; }), false},
      {"free memory falls below it", with([](MemoryState& m) { m.freeram -= 1001; }), true},
      {"free memory rises to the most", with([](MemoryState& m) { m.freeram += 500; }), false},
      {"free memory rises above it", with([](MemoryState& m) { m.freeram += 501; }), true},
      {"memory swapped out, together within", with([](MemoryState& m) {
         // Free memory and free swap are judged by their sum: 900 more and 1400 less make a fall
         // of 500, within the 1000 allowed, although the swap alone would be beyond it.
         m.freeram += 900;
         m.freeswap -= 1400;
       }),
       false},
      {"swap taken beyond", with([](MemoryState& m) { m.freeswap -= 1001; }), true},
      {"buffers and shared memory alone", with([](MemoryState& m) {
         // These moves are far beyond the memory limits and still do not count: the steady range
         // is compared with free memory and free swap alone.
         m.bufferram += 100'000;
         m.sharedram -= 10'000;
       }),
       false},
      {"ten tasks more", with([](MemoryState& m) { m.procs += 10; }), false},
      {"eleven tasks more", with([](MemoryState& m) { m.procs += 11; }), true},
      {"ten tasks fewer", with([](MemoryState& m) { m.procs -= 10; }), false},
      {"eleven tasks fewer", with([](MemoryState& m) { m.procs -= 11; }), true},
      {"memory added", with([](MemoryState& m) { m.totalram += 1; }), true},
      {"swap switched on", with([](MemoryState& m) { m.totalswap += 1; }), true},
  };
  // Both ends belong to the range: a move of exactly the limit does not count, one unit more does.
  // A changed total counts in any case, since the ranges were worked out for the old one.
  for (const auto& c : cases) EXPECT_EQ(CouldShowAMove(steady, read, c.now), c.couldShow) << c.name;

  // Counted in bytes, the same moves.
  const MemoryState inBytes{1'000'000 * 1024, 400'000 * 1024, 0, 0, 0, 0, 300, 1};
  MemoryState bytesNow = inBytes;
  // 1000 kB in a unit of one byte. The counts must be scaled by the unit before they are compared
  // with the ranges, which are in kB; unscaled, this would look like a fall of more than a
  // million.
  bytesNow.freeram -= 1000 * 1024;
  EXPECT_FALSE(CouldShowAMove(steady, inBytes, bytesNow));
  bytesNow.freeram -= 1024;
  EXPECT_TRUE(CouldShowAMove(steady, inBytes, bytesNow));

  // sysinfo(2) counts tasks in 16 bits: the count wraps.
  MemoryState wrapsAt = read;
  wrapsAt.procs = 65530;
  MemoryState wrapped = wrapsAt;
  // 65530 plus 10 is 65540, which is 4 after the wrap at 65536, so 4 is ten tasks more and 5 is
  // eleven. A plain difference would take it for a fall of more than 65000 tasks.
  wrapped.procs = 4;
  EXPECT_FALSE(CouldShowAMove(steady, wrapsAt, wrapped));
  wrapped.procs = 5;
  EXPECT_TRUE(CouldShowAMove(steady, wrapsAt, wrapped));
  // The same base downwards, where nothing wraps: 65520 is ten fewer and still within, 65519 is
  // eleven fewer.
  wrapped.procs = 65520;
  EXPECT_FALSE(CouldShowAMove(steady, wrapsAt, wrapped));
  wrapped.procs = 65519;
  EXPECT_TRUE(CouldShowAMove(steady, wrapsAt, wrapped));

  // Figures that could not be read watch nothing but the totals.
  EXPECT_FALSE(CouldShowAMove(SteadyFigures{}, read, with([](MemoryState& m) {
                                m.freeram = 0;
                                m.procs = 1;
                              })));
  // A changed total counts even with no range to leave, because what could not be read before may
  // then be readable or differ.
  EXPECT_TRUE(CouldShowAMove(SteadyFigures{}, read, with([](MemoryState& m) { m.totalram = 1; })));
}

// --- the X server's figures, on the display the tests run on ---

// Another client of the X server, as a program the user starts.
class OtherClient {
 public:
  // Connects to the display named in the environment. xcb_connect returns an object even when it
  // fails, so a caller has to ask Connected before using it, and the destructor disconnects in
  // either case.
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
  // Closing the connection makes the server drop the client and free its pixmaps, which is how the
  // tests take their load away again.
  ~OtherClient() { xcb_disconnect(connection_); }
  // The object owns its connection; a copy would disconnect it a second time.
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // A pixmap of the root window's depth, 256 pixels wide so that its rows
  // need no padding; the bytes the server holds for it once this returns.
  std::uint64_t CreatePixmap(std::uint16_t height) {
    constexpr std::uint16_t kWidth = 256;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // The storage size of a pixel comes from the server's format list, because it can exceed the
    // depth: a pixmap of depth 24 is usually kept in 32 bits per pixel.
    std::uint64_t bitsPerPixel = 0;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format))
      if (format.data->depth == screen->root_depth) bitsPerPixel = format.data->bits_per_pixel;
    xcb_create_pixmap(connection_, screen->root_depth, xcb_generate_id(connection_), screen->root,
                      kWidth, height);
    // A round trip. The server handles a client's requests in order, so once this reply is here
    // the pixmap has been created. The reply itself is of no interest, but the caller has to free
    // it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // With 32 bits per pixel and a height of 64 this is 256 * 4 * 64 = 65536 bytes.
    return kWidth * bitsPerPixel / 8 * height;
  }

 private:
  xcb_connection_t* connection_;
};

std::string Described(const std::optional<XServerFigures>& figures) {
  if (!figures) return "no figures";
  return std::to_string(figures->clients) + " clients, " + std::to_string(figures->pixmapBytes) +
         " bytes of pixmaps";
}

TEST(XServerFiguresOnTheDisplay, CountClientsAndThePixmapsTheyHold) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  // Connected before the first sample and kept to the end, so that the baseline has a known client
  // with a known pixmap and stays the same while the other client comes and goes.
  OtherClient resident;
  ASSERT_TRUE(resident.Connected());
  const std::uint64_t residentBytes = resident.CreatePixmap(64);
  X11ServerResources server("");
  const auto before = server.Sample();
  ASSERT_TRUE(before);
  EXPECT_GE(before->clients, 3u);  // the server's own, the sampler's and the resident
  EXPECT_GE(before->pixmapBytes, residentBytes);
  // Declared outside the waits so that a failure can print the last sample taken.
  std::optional<XServerFigures> now;
  {
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    const std::uint64_t bytes = other.CreatePixmap(128);
    EXPECT_TRUE(desktop::WaitFor([&] {
      // The two numbers must match in the same sample. Waiting repeats the sampling, so a passing
      // disturbance from elsewhere on the display does not fail the test at once.
      now = server.Sample();
      return now && now->clients == before->clients + 1 &&
             now->pixmapBytes == before->pixmapBytes + bytes;
    })) << Described(now);
  }
  // The other client went with its block. The server notices a closed connection in its own time,
  // so the return to the old numbers has to be waited for.
  EXPECT_TRUE(desktop::WaitFor([&] {
    now = server.Sample();
    return now && now->clients == before->clients && now->pixmapBytes == before->pixmapBytes;
  })) << Described(now);
}

// What the strip shows as GDI follows the X server's client table, and the
// pressure file is read from the descriptor kept open.
TEST(XServerFiguresOnTheDisplay, GdiFigureFollowsTheServersClientTable) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  const auto connection = X11Connection::Open();
  ASSERT_TRUE(connection);
  LinuxSystemQueries system(connection);
  const int gdiBefore = system.GetFreeSystemResources(GFSR_GDIRESOURCES);
  // Taken after the first query, by which time the file has been opened. The last line compares
  // with this, so closing and reopening it in between would have to leave the same descriptor to
  // go unnoticed.
  const auto pressure = DescriptorsOn("/proc/pressure/memory");
  // A kernel without pressure information has no such file, and then there is no descriptor to
  // expect.
  if (std::filesystem::exists("/proc/pressure/memory")) {
    EXPECT_EQ(pressure.size(), 1u);
  }

  // A tenth of the server's client slots and one more take ten points.
  const std::uint64_t clientSlots =
      (std::uint64_t{1} << 29) / (xcb_get_setup(connection->Connection())->resource_id_mask + 1ULL);
  std::vector<std::unique_ptr<OtherClient>> others;
  // With 256 slots this opens 26 connections, 10.2 % of the table. The one beyond a tenth makes up
  // for the rounding of the division, so that the slot share falls by ten whole points.
  for (std::uint64_t n = 0; n < clientSlots / 10 + 1; ++n) {
    others.push_back(std::make_unique<OtherClient>());
    ASSERT_TRUE(others.back()->Connected());
  }
  int gdi = gdiBefore;
  // Stores each reading as well as returning it, so that the message on failure shows the last
  // figure seen.
  const auto gdiNow = [&] { return gdi = system.GetFreeSystemResources(GFSR_GDIRESOURCES); };
  EXPECT_TRUE(desktop::WaitFor([&] { return gdiNow() <= gdiBefore - 10; }))
      << gdiBefore << " before, " << gdi << " now";
  // Destroys the clients, which disconnects them. The figure must then come back exactly, which
  // shows that it follows the table in both directions.
  others.clear();
  EXPECT_TRUE(desktop::WaitFor([&] { return gdiNow() == gdiBefore; }))
      << gdiBefore << " before, " << gdi << " now";
  EXPECT_EQ(DescriptorsOn("/proc/pressure/memory"), pressure);
}

}  // namespace
}  // namespace tolvane
