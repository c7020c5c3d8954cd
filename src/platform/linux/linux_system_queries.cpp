// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_system_queries.h"

#include <fcntl.h>
#include <link.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "desktop_directory.h"
#include "x11_system_facts.h"

namespace tolvane {

namespace {

// Reports memory, task, processor, display and version figures, read from /proc, system calls and
// the X server. The parsers and the arithmetic work on plain text and numbers, and the class feeds
// them live readings. Free resources take the longest path: InputsFrom parses a reading,
// FreeResourcesOf makes three percentages of it, and SteadyFiguresOf works out how far memory and
// tasks may move before a percentage changes. SampleResources keeps these margins and holds the
// cheap sysinfo(2) counts against them, so that it can often leave the files unread.
std::uint32_t VersionWord(unsigned long major, unsigned long minor) {
  // The major goes in the low byte and the minor in the next, each capped so that it cannot spill
  // over: 3 and 10 give 0x0A03.
  return static_cast<std::uint32_t>(std::min(major, 255UL) | std::min(minor, 255UL) << 8);
}

// An inch has 1440 twips: 96 dpi gives 15, 120 dpi gives 12. Very high densities would round to 0,
// hence the floor of 1.
int TwipsPerPixel(double dpi) { return std::max(1, static_cast<int>(std::lround(1440.0 / dpi))); }

// Readings of the three figures of one tick come this close together.
constexpr std::chrono::milliseconds kSharedReading{50};
// The kernel recomputes the pressure averages every two seconds.
constexpr std::chrono::seconds kPressureUpdateInterval{2};
// How often everything is read, whatever sysinfo(2) shows: client slots and
// pixmaps change at the pace of programs starting and windows opening, and
// the files catch what sysinfo(2) does not see within this time.
constexpr std::chrono::seconds kFullReadingInterval{1};

// Shares are multiplied in ten-thousandths, so that the square root of
// their product is in whole percent.
constexpr std::uint64_t kTenThousandths = 10000;

// Skips spaces, then reads digits up to the first other character: "   1234 kB" gives 1234. No
// digits, or a number too large for 64 bits, gives nothing.
std::optional<std::uint64_t> LeadingNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// What follows `head` on the first line that starts with it.
std::optional<std::string_view> LineAfter(std::string_view text, std::string_view head) {
  // A last line without a newline counts too. The result points into `text` and is valid only as
  // long as that is.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(head)) return line.substr(head.size());
    at = end + 1;
  }
  return std::nullopt;
}

// "avg10=12.34 avg60=..." of the "full" line of /proc/pressure/memory, in
// ten-thousandths; the kernel writes two decimals.
std::optional<std::uint64_t> FullStall(std::string_view memoryPressure) {
  const auto line = LineAfter(memoryPressure, "full avg10=");
  if (!line) return std::nullopt;
  const char* const end = line->data() + line->size();
  std::uint64_t whole = 0;
  std::uint64_t hundredths = 0;
  const auto wholePart = std::from_chars(line->data(), end, whole);
  // At least three characters must be left, the point and two decimals, so the reads below stay
  // within the line.
  if (wholePart.ec != std::errc{} || end - wholePart.ptr < 3 || *wholePart.ptr != '.')
    return std::nullopt;
  const char* const decimals = wholePart.ptr + 1;
  const auto decimalPart = std::from_chars(decimals, decimals + 2, hundredths);
  if (decimalPart.ec != std::errc{} || decimalPart.ptr != decimals + 2) return std::nullopt;
  // "12.34" becomes 12 * 100 + 34 = 1234 ten-thousandths.
  const std::uint64_t stall = whole * 100 + hundredths;
  // More than 100.00 is refused; InputsFrom subtracts the stall from 10000 and would wrap below
  // zero.
  if (stall > kTenThousandths) return std::nullopt;
  return stall;
}

// Rounds down. Refusing a part above the whole keeps the result within 0 to 100.
std::optional<std::int16_t> Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0 || part > whole) return std::nullopt;
  return static_cast<std::int16_t>(part * 100 / whole);
}

// ⌊√n⌋ exactly, where the root of a double may be a little off.
std::int16_t FloorSqrt(std::uint64_t n) {
  // The estimate can be off either way for large numbers, so the loops below step it to the exact
  // floor.
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return static_cast<std::int16_t>(root);
}

// The memory programs can still get, physical and swap, and the whole it is
// a share of, in kB.
struct ObtainableMemory {
  std::uint64_t available = 0;
  std::uint64_t total = 0;
};
std::optional<ObtainableMemory> ObtainableMemoryOf(std::string_view meminfo) {
  // The numbers of the first "Name:   1234 kB" lines of each name, in one pass.
  struct Field {
    std::string_view head;
    // Kept apart from `value`, so that a first line with an unreadable number still counts and a
    // later one does not replace it.
    bool seen = false;
    std::optional<std::uint64_t> value = std::nullopt;
  };
  // The order must match the structured binding after the loop.
  std::array<Field, 4> fields{{{"MemTotal:"}, {"MemAvailable:"}, {"SwapTotal:"}, {"SwapFree:"}}};
  std::size_t seen = 0;
  for (std::size_t at = 0; at < meminfo.size() && seen < fields.size();) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(at, end - at);
    for (Field& field : fields) {
      if (field.seen || !line.starts_with(field.head)) continue;
      field.seen = true;
      field.value = LeadingNumber(line.substr(field.head.size()));
      ++seen;
      break;
    }
    at = end + 1;
  }
  const auto& [total, available, swapTotalField, swapFreeField] = fields;
  // A kernel without swap may leave its lines out.
  const std::uint64_t swapTotal = swapTotalField.value.value_or(0);
  const std::uint64_t swapFree = swapFreeField.value.value_or(0);
  // These checks carry the later arithmetic: the total is not zero and what is available never
  // exceeds it, so the shares stay within 100.
  if (!total.value || !available.value || *total.value == 0 || *available.value > *total.value ||
      swapFree > swapTotal)
    return std::nullopt;
  return ObtainableMemory{*available.value + swapFree, *total.value + swapTotal};
}

// Reads the file from its start into `buffer`; empty when it cannot be read.
template <std::size_t N>
std::string_view ReadFromStart(int descriptor, std::array<char, N>& buffer) {
  // A failed open leaves -1, which reads as an empty file, so callers need no check of their own.
  if (descriptor < 0) return {};
  ssize_t count = 0;
  do {
    // Reading at offset 0 leaves the file position alone, so a /proc file can stay open and give
    // fresh content each time. Text beyond the buffer is cut off.
    count = pread(descriptor, buffer.data(), buffer.size(), 0);
  } while (count < 0 && errno == EINTR);
  return count > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(count))
                   : std::string_view();
}

// A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsX86(std::string_view machine) {
  // Takes x86_64 and i386 to i686.
  return machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' &&
                                 machine[1] <= '6' && machine.substr(2) == "86");
}

std::uint64_t MillisecondsSinceBoot() {
  // This clock goes on during suspend, as do the process start times in /proc that GetCurrentTime
  // subtracts from it.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::optional<std::uint64_t> ProcessStartAfterBoot(pid_t process) {
  const auto ticks = StartTicksOfStat(ReadWholeFile("/proc/" + std::to_string(process) + "/stat"));
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (!ticks || ticksPerSecond <= 0) return std::nullopt;
  // With 100 ticks per second, 250 ticks are 2500 milliseconds.
  return *ticks * 1000 / static_cast<std::uint64_t>(ticksPerSecond);
}

// The C library's directory: the one loaded object named libc.so.*.
int FindCLibrary(dl_phdr_info* info, std::size_t, void* found) {
  // The main program is usually listed with an empty name; without a slash it is passed over.
  const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos || !name.substr(slash + 1).starts_with("libc.so")) return 0;
  *static_cast<std::string*>(found) = std::string(name.substr(0, slash));
  // Anything but 0 ends dl_iterate_phdr.
  return 1;
}

std::optional<std::uint64_t> ReadNumberFile(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  std::array<char, 64> buffer{};
  // A file that did not open gives empty text and so no number.
  const std::string_view text = ReadFromStart(descriptor, buffer);
  if (descriptor >= 0) close(descriptor);
  return LeadingNumber(text);
}

// What the three figures are made of, as one reading found it.
struct ResourceInputs {
  std::optional<ObtainableMemory> memory;
  // A kernel that offers no pressure figures counts as not stalled at all.
  std::uint64_t unstalled = kTenThousandths;
  std::optional<std::uint64_t> tasks;
  std::optional<std::uint64_t> taskSlots;
  std::optional<XServerFigures> server;
};

ResourceInputs InputsFrom(std::string_view meminfo, std::string_view memoryPressure,
                          std::string_view loadavg, std::optional<std::uint64_t> taskSlots,
                          const std::optional<XServerFigures>& server) {
  ResourceInputs inputs;
  inputs.memory = ObtainableMemoryOf(meminfo);
  inputs.unstalled = kTenThousandths - FullStall(memoryPressure).value_or(0);
  // "0.42 1.13 1.53 2/260 13048": runnable/all tasks is the fourth field.
  if (const std::size_t slash = loadavg.find('/'); slash != std::string_view::npos)
    inputs.tasks = LeadingNumber(loadavg.substr(slash + 1));
  inputs.taskSlots = taskSlots;
  inputs.server = server;
  return inputs;
}

std::int16_t SystemShareOf(const ObtainableMemory& memory, std::uint64_t unstalled) {
  // The geometric mean of two shares, obtainable memory and unstalled time. With 4000000 of
  // 16000000 kB and no stall it is √2500 = 50; with 6400 ten-thousandths unstalled it is √1600 =
  // 40.
  return FloorSqrt(memory.available * unstalled / memory.total);
}

std::optional<std::uint64_t> ClientSlotsOf(const XServerFigures& server) {
  // X resource ids have 29 bits, shared out in equal blocks, one to a client. A mask of 0x1FFFFF
  // means blocks of 2^21 ids and so 256 clients.
  constexpr std::uint64_t kResourceIds = std::uint64_t{1} << 29;
  // Added in 64 bits: a 32-bit mask of all ones would wrap to 0 and be divided by.
  const std::uint64_t clientSlots = kResourceIds / (std::uint64_t{server.resourceIdMask} + 1);
  if (server.clients > clientSlots) return std::nullopt;
  return clientSlots;
}

std::optional<std::int16_t> GdiShareOf(const ResourceInputs& inputs) {
  if (!inputs.memory) return std::nullopt;
  // Without server figures this is the system share, which SteadyFiguresOf relies on.
  if (!inputs.server) return SystemShareOf(*inputs.memory, inputs.unstalled);
  const auto clientSlots = ClientSlotsOf(*inputs.server);
  if (!clientSlots) return std::nullopt;
  const auto freeSlots = Percent(*clientSlots - inputs.server->clients, *clientSlots);
  // Pixmap bytes are brought to kB like the memory figures. 900000 kB obtainable beside 100000 kB
  // of pixmaps is 90 percent.
  const auto freePixmapMemory = Percent(
      inputs.memory->available, inputs.memory->available + inputs.server->pixmapBytes / 1024);
  if (!freeSlots || !freePixmapMemory) return std::nullopt;
  // The scarcer of the two sets the figure.
  return std::min(*freeSlots, *freePixmapMemory);
}

std::optional<std::int16_t> UserShareOf(const ResourceInputs& inputs) {
  // More tasks than slots would make the subtraction below wrap.
  if (!inputs.taskSlots || !inputs.tasks || *inputs.tasks > *inputs.taskSlots) return std::nullopt;
  // 260 tasks in 32768 slots leave 99 percent, rounded down.
  return Percent(*inputs.taskSlots - *inputs.tasks, *inputs.taskSlots);
}

FreeResources FreeResourcesOf(const ResourceInputs& inputs) {
  FreeResources shares;
  // Without memory figures both this and the GDI share stay empty; the user share does not depend
  // on them.
  if (inputs.memory) shares.system = SystemShareOf(*inputs.memory, inputs.unstalled);
  shares.gdi = GdiShareOf(inputs);
  shares.user = UserShareOf(inputs);
  return shares;
}

std::uint64_t CeilDiv(std::uint64_t dividend, std::uint64_t divisor) {
  // Adding after the division avoids the overflow that rounding up beforehand could cause: 7 by 2
  // is 3 + 1.
  return dividend / divisor + (dividend % divisor != 0);
}

// Both ends belong to the range.
struct Range {
  std::uint64_t least = 0;
  std::uint64_t most = UINT64_MAX;
};

Range Within(Range a, Range b) { return {std::max(a.least, b.least), std::min(a.most, b.most)}; }

// The obtainable memory for which ⌊√⌊a u / total⌋⌋ stays `share`.
Range SystemSteady(std::int16_t share, std::uint64_t total, std::uint64_t unstalled) {
  // With everything stalled the share is 0 however much memory there is.
  if (unstalled == 0) return {0, total};
  const auto s = static_cast<std::uint64_t>(share);
  // The share is s while a * u / total lies from s² up to, but not including, (s + 1)². For share
  // 50, a total of 16000000 kB and no stall, that is 4000000 to 4161599 kB. At share 100 the upper
  // end would pass the total, hence the min.
  return {CeilDiv(s * s * total, unstalled),
          std::min(total, CeilDiv((s + 1) * (s + 1) * total, unstalled) - 1)};
}

// The obtainable memory for which ⌊100 a / (a + pixmaps)⌋ stays `share`.
Range PixmapSteady(std::int16_t share, std::uint64_t pixmaps) {
  if (pixmaps == 0) return {};  // 100 whatever is left
  const auto p = static_cast<std::uint64_t>(share);
  // Solves p <= 100 a / (a + pixmaps) < p + 1 for a. With 100000 kB of pixmaps, share 90 holds
  // from 900000 to 1011111 kB. As there are pixmaps, the share is at most 99 and 100 - p is not
  // zero; at 99 more memory changes nothing, so there is no upper end.
  return {CeilDiv(p * pixmaps, 100 - p),
          p == 99 ? UINT64_MAX : CeilDiv((p + 1) * pixmaps, 99 - p) - 1};
}

// The tasks for which ⌊100 (slots - tasks) / slots⌋ stays `share`.
Range TasksSteady(std::int16_t share, std::uint64_t slots) {
  const auto q = static_cast<std::uint64_t>(share);
  // With 32768 slots, share 99 holds from 1 to 327 tasks. Share 100 means no task at all and needs
  // its own case, since 99 - q would wrap.
  return {q == 100 ? 0 : (99 - q) * slots / 100 + 1, (100 - q) * slots / 100};
}

// `shares` must come from the same `inputs`: the current values then lie within the ranges, and
// none of the subtractions below can wrap.
SteadyFigures SteadyFiguresOf(const ResourceInputs& inputs, const FreeResources& shares) {
  SteadyFigures steady;
  if (inputs.memory) {
    const ObtainableMemory& memory = *inputs.memory;
    // The system share is set whenever there are memory figures, so it can be read unchecked.
    Range range = SystemSteady(*shares.system, memory.total, inputs.unstalled);
    // GDI holds while its pixmap share does; without server figures it is the system figure.
    if (inputs.server && shares.gdi) {
      const std::uint64_t pixmaps = inputs.server->pixmapBytes / 1024;
      // The pixmap share is worked out anew because shares.gdi may be the client slots' figure. If
      // it is, the range can be narrower than needed, which costs no more than an extra reading.
      range = Within(range,
                     PixmapSteady(*Percent(memory.available, memory.available + pixmaps), pixmaps));
    }
    steady.memoryFall = memory.available - range.least;
    steady.memoryRise = range.most - memory.available;
  }
  if (shares.user) {
    // A user share implies that both the tasks and their slots are known.
    const Range range = TasksSteady(*shares.user, *inputs.taskSlots);
    steady.tasksFall = *inputs.tasks - range.least;
    steady.tasksRise = range.most - *inputs.tasks;
  }
  return steady;
}

// Whether a move goes further than the input may fall or rise.
bool GoesBeyond(std::int64_t move, std::uint64_t fall, std::uint64_t rise) {
  // The sign picks the margin. A move of exactly the margin still leaves the share as it was.
  if (move < 0) return static_cast<std::uint64_t>(-move) > fall;
  return static_cast<std::uint64_t>(move) > rise;
}

}  // namespace

std::uint32_t WinFlagsOf(std::string_view machine, std::string_view cpuinfo) {
  std::uint32_t flags = WF_PMODE | WF_ENHANCED;
  if (!IsX86(machine)) return flags;
  // Every x86 machine but "i386" reports a 486, the 64-bit ones included.
  flags |= machine == "i386" ? WF_CPU386 : WF_CPU486;
  if (const auto line = LineAfter(cpuinfo, "flags")) {
    std::istringstream words{std::string(*line)};
    for (std::string word; words >> word;) {
      // Whole words are compared, so a longer flag that contains "fpu" does not count.
      if (word == "fpu") return flags | WF_80x87;
    }
  }
  return flags;
}

std::optional<std::uint64_t> MeminfoKilobytes(std::string_view meminfo, std::string_view name) {
  // The colon makes the name match as a whole and not as the beginning of a longer one.
  const auto line = LineAfter(meminfo, std::string(name) + ":");
  return line ? LeadingNumber(*line) : std::nullopt;
}

std::optional<std::uint64_t> StartTicksOfStat(std::string_view stat) {
  // "1234 (X server) S 1 ...": fields from the third on follow the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::istringstream fields{std::string(stat.substr(close + 1))};
  std::string field;
  // Field 22 is the start time in clock ticks since boot; when the loop ends, `field` holds it.
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  return LeadingNumber(field);
}

std::optional<std::string> PrettyNameOf(std::string_view osRelease) {
  const auto line = LineAfter(osRelease, "PRETTY_NAME=");
  if (!line) return std::nullopt;
  std::string_view value = *line;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
  std::string name;
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    // Ends at the closing quote and drops what follows it: `"A \"B\" C"` gives `A "B" C`.
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
      // Inside double quotes a backslash takes the next character as it is.
      if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
      name += value[i];
    }
  } else {
    name = value;
  }
  // An empty name counts as none, so that GetOperatingSystemName goes on to its next source.
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::int16_t> FreeSystemShare(std::string_view meminfo,
                                            std::string_view memoryPressure) {
  // The empty task and server inputs affect the other two shares alone.
  return FreeResourcesOf(InputsFrom(meminfo, memoryPressure, {}, std::nullopt, std::nullopt))
      .system;
}

std::optional<std::int16_t> FreeGdiShare(std::string_view meminfo, std::string_view memoryPressure,
                                         const std::optional<XServerFigures>& server) {
  return GdiShareOf(InputsFrom(meminfo, memoryPressure, {}, std::nullopt, server));
}

std::optional<std::int16_t> FreeUserShare(std::string_view loadavg,
                                          std::optional<std::uint64_t> taskSlots) {
  return UserShareOf(InputsFrom({}, {}, loadavg, taskSlots, std::nullopt));
}

FreeResources FreeResourcesFrom(std::string_view meminfo, std::string_view memoryPressure,
                                std::string_view loadavg, std::optional<std::uint64_t> taskSlots,
                                const std::optional<XServerFigures>& server) {
  return FreeResourcesOf(InputsFrom(meminfo, memoryPressure, loadavg, taskSlots, server));
}

SteadyFigures SteadyFiguresFrom(std::string_view meminfo, std::string_view memoryPressure,
                                std::string_view loadavg, std::optional<std::uint64_t> taskSlots,
                                const std::optional<XServerFigures>& server) {
  const ResourceInputs inputs = InputsFrom(meminfo, memoryPressure, loadavg, taskSlots, server);
  // Shares and margins come from one set of inputs, as SteadyFiguresOf requires.
  return SteadyFiguresOf(inputs, FreeResourcesOf(inputs));
}

bool CouldShowAMove(const SteadyFigures& steady, const MemoryState& atReading,
                    const MemoryState& now) {
  // The margins were worked out for the old totals and say nothing about new ones.
  if (now.totalram != atReading.totalram || now.totalswap != atReading.totalswap ||
      now.unit != atReading.unit)
    return true;
  const auto freeKb = [](const MemoryState& state) {
    // Summed in 64 bits before scaling by the unit, and brought to kB like the margins. The result
    // is signed because memory can move either way.
    return static_cast<std::int64_t>((std::uint64_t{state.freeram} + state.freeswap) * state.unit /
                                     1024);
  };
  // sysinfo(2) counts tasks in 16 bits: the move is the difference modulo 2^16.
  const auto taskMove = static_cast<std::int16_t>(static_cast<std::uint16_t>(now.procs) -
                                                  static_cast<std::uint16_t>(atReading.procs));
  return GoesBeyond(freeKb(now) - freeKb(atReading), steady.memoryFall, steady.memoryRise) ||
         GoesBeyond(taskMove, steady.tasksFall, steady.tasksRise);
}

// serverResources_ takes the display name through the member, since the parameter has been moved
// from by then. Members are initialized in the order of their declaration, so connection_ must
// stay declared before it.
LinuxSystemQueries::LinuxSystemQueries(std::shared_ptr<X11Connection> connection,
                                       std::unique_ptr<MediaCatalogueProbe> media)
    : connection_(std::move(connection)),
      media_(std::move(media)),
      serverResources_(connection_->DisplayName()) {}

LinuxSystemQueries::~LinuxSystemQueries() {
  for (const int descriptor : {meminfo_, memoryPressure_, loadavg_})
    if (descriptor >= 0) close(descriptor);
}

std::uint32_t LinuxSystemQueries::GetVersion() {
  const WindowingRelease release = ServerRelease(*connection_);
  // For windowing release 11.0 and kernel 6.1 the result is 0x0601000B. If uname fails, the high
  // word is 0.
  const std::uint32_t windowing = VersionWord(release.major, release.minor);
  utsname system{};
  unsigned long kernelMajor = 0;
  unsigned long kernelMinor = 0;
  if (uname(&system) == 0) {
    char* rest = nullptr;
    // strtoul stops at the first character that is no digit: from "6.1.0-13" it reads 6 and leaves
    // `rest` at ".1.0-13".
    kernelMajor = std::strtoul(system.release, &rest, 10);
    if (*rest == '.') kernelMinor = std::strtoul(rest + 1, nullptr, 10);
  }
  // The high word in DOS's layout: the major in the high byte.
  return windowing | VersionWord(kernelMinor, kernelMajor) << 16;
}

std::string LinuxSystemQueries::GetWindowsDirectory() {
  // Gathering and writing happen on the first call alone. The path is returned even if the
  // directory could not be made.
  if (!desktopDirectory_) {
    desktopDirectory_ = DesktopDirectoryPath();
    if (MakeDirectories(*desktopDirectory_)) {
      WriteMissingDesktopFiles(*desktopDirectory_, GatherDesktopFacts(*connection_));
    }
  }
  return *desktopDirectory_;
}

void LinuxSystemQueries::CompleteMediaSections(std::function<void()> added) {
  // Going through GetWindowsDirectory makes sure that the desktop files have been dealt with
  // first. Without a probe nothing happens and `added` is not called.
  if (media_) FillMissingMediaSections(GetWindowsDirectory(), *media_, std::move(added));
}

std::string LinuxSystemQueries::GetProgramDirectory() {
  std::string directory = ConfigDirectoryPath();
  MakeDirectories(directory);
  return directory;
}

ScreenMetrics LinuxSystemQueries::GetScreenMetrics() {
  const ScreenResolution resolution = connection_->ReadScreenResolution();
  ScreenMetrics metrics;
  metrics.widthPixels = resolution.widthPixels;
  metrics.heightPixels = resolution.heightPixels;
  metrics.twipsPerPixelX = TwipsPerPixel(resolution.dpiX);
  metrics.twipsPerPixelY = TwipsPerPixel(resolution.dpiY);
  return metrics;
}

bool MayHaveMovedSince(const MemoryState& atReading, const MemoryState& now) {
  // A coarse first test: a change in a total or in the task count always counts, other figures
  // only from a certain distance on.
  if (now.totalram != atReading.totalram || now.totalswap != atReading.totalswap ||
      now.procs != atReading.procs)
    return true;
  const auto moved = [](unsigned long before, unsigned long after, unsigned long total) {
    const unsigned long distance = before > after ? before - after : after - before;
    // A thousandth of the total is the least move that counts: 4000 units of 4000000. The test for
    // 0 is needed without swap, where the threshold is 0 and an unchanged 0 would reach it.
    return distance != 0 && distance >= total / 1000;
  };
  return moved(atReading.freeram, now.freeram, now.totalram) ||
         moved(atReading.sharedram, now.sharedram, now.totalram) ||
         moved(atReading.bufferram, now.bufferram, now.totalram) ||
         moved(atReading.freeswap, now.freeswap, now.totalswap);
}

std::int16_t LinuxSystemQueries::GetFreeSystemResources(int which) {
  // The check also keeps the index into freeResources_ in range.
  if (which < GFSR_SYSTEMRESOURCES || which > GFSR_USERRESOURCES) return 0;
  const auto now = std::chrono::steady_clock::now();
  // Asking for the three figures in a row takes one sample, so they describe the same moment.
  if (!sampledAt_ || now - *sampledAt_ >= kSharedReading) {
    SampleResources(now);
    sampledAt_ = now;
  }
  return freeResources_[static_cast<std::size_t>(which)];
}

void LinuxSystemQueries::SampleResources(std::chrono::steady_clock::time_point now) {
  if (!resourceFilesOpened_) {
    // Set before opening, so a file that is missing is not tried again at every sample.
    resourceFilesOpened_ = true;
    meminfo_ = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    memoryPressure_ = open("/proc/pressure/memory", O_RDONLY | O_CLOEXEC);
    loadavg_ = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    const auto threadsMax = ReadNumberFile("/proc/sys/kernel/threads-max");
    const auto pidMax = ReadNumberFile("/proc/sys/kernel/pid_max");
    // The lower limit applies, and one that cannot be read does not restrict. With neither known,
    // taskSlots_ stays empty and the user figure is not updated.
    if (threadsMax || pidMax)
      taskSlots_ = std::min(threadsMax.value_or(UINT64_MAX), pidMax.value_or(UINT64_MAX));
  }
  const bool fullReadingDue = !fullReadingAt_ || now - *fullReadingAt_ >= kFullReadingInterval;
  // Generating /proc/meminfo costs the kernel many times what sysinfo(2) does;
  // any page allocated or freed, any task begun or ended shows in the latter.
  struct sysinfo info {};
  std::optional<MemoryState> memoryState;
  if (sysinfo(&info) == 0)
    memoryState = MemoryState{info.totalram,  info.freeram,  info.sharedram, info.bufferram,
                              info.totalswap, info.freeswap, info.procs,     info.mem_unit};
  // Everything is left as it is if no full reading is due, both states are known, and the move is
  // either too small or within the margins.
  if (!fullReadingDue && memoryState && memoryState_ &&
      !(MayHaveMovedSince(*memoryState_, *memoryState) &&
        CouldShowAMove(steadyFigures_, *memoryState_, *memoryState)))
    return;
  // Stored only when a reading goes ahead. Small moves are thus measured from the last reading and
  // add up, instead of slipping by one at a time.
  memoryState_ = memoryState;
  if (fullReadingDue) {
    fullReadingAt_ = now;
    // A failed sample keeps the previous server figures.
    if (auto figures = serverResources_.Sample()) serverFigures_ = figures;
  }
  // Between updates the averages would read the same, so the kept text serves.
  if (!pressureReadAt_ || now - *pressureReadAt_ >= kPressureUpdateInterval) {
    pressureReadAt_ = now;
    std::array<char, 256> memoryPressure;
    memoryPressureText_ = ReadFromStart(memoryPressure_, memoryPressure);
  }
  // The task count of /proc/loadavg is the one sysinfo(2) gives as procs.
  if (!memoryState || memoryState->procs != loadavgProcs_ || loadavgText_.empty()) {
    std::array<char, 128> loadavg;
    loadavgText_ = ReadFromStart(loadavg_, loadavg);
    loadavgProcs_ = memoryState ? memoryState->procs : 0;
  }
  std::array<char, 4096> meminfo;
  const ResourceInputs inputs = InputsFrom(ReadFromStart(meminfo_, meminfo), memoryPressureText_,
                                           loadavgText_, taskSlots_, serverFigures_);
  const FreeResources shares = FreeResourcesOf(inputs);
  // These margins belong to the memoryState_ stored above; the two must be renewed together.
  steadyFigures_ = SteadyFiguresOf(inputs, shares);
  // A share that could not be worked out keeps its last figure.
  if (shares.system) freeResources_[GFSR_SYSTEMRESOURCES] = *shares.system;
  if (shares.gdi) freeResources_[GFSR_GDIRESOURCES] = *shares.gdi;
  if (shares.user) freeResources_[GFSR_USERRESOURCES] = *shares.user;
}

std::uint32_t LinuxSystemQueries::GetWinFlags() {
  utsname system{};
  // With an empty machine name, WinFlagsOf sets no processor flags.
  const std::string machine = uname(&system) == 0 ? system.machine : "";
  // Every processor has a block of its own: the first one's flags are enough.
  std::ifstream in("/proc/cpuinfo");
  std::string cpuinfo;
  for (std::string line; std::getline(in, line);) {
    // getline takes the newline away, and LineAfter needs it to tell the lines apart.
    cpuinfo += line + '\n';
    if (line.starts_with("flags")) break;
  }
  return WinFlagsOf(machine, cpuinfo);
}

std::uint64_t LinuxSystemQueries::GetFreeSpace(unsigned) {
  const std::string meminfo = ReadWholeFile("/proc/meminfo");
  const auto available = MeminfoKilobytes(meminfo, "MemAvailable");
  // From kB to bytes. A line that is missing counts as 0.
  return (available.value_or(0) + MeminfoKilobytes(meminfo, "SwapFree").value_or(0)) * 1024;
}

std::uint64_t LinuxSystemQueries::GlobalCompact(std::uint32_t) {
  // Unlike GetFreeSpace this leaves swap out; the requested size has no effect.
  return MeminfoKilobytes(ReadWholeFile("/proc/meminfo"), "MemAvailable").value_or(0) * 1024;
}

bool LinuxSystemQueries::SystemHeapInfo(SYSHEAPINFO& info) {
  // Both calls normally fall within one shared reading.
  info.wUserFreePercent = static_cast<std::uint16_t>(GetFreeSystemResources(GFSR_USERRESOURCES));
  info.wGDIFreePercent = static_cast<std::uint16_t>(GetFreeSystemResources(GFSR_GDIRESOURCES));
  return true;
}

std::uint64_t LinuxSystemQueries::GetCurrentTime() {
  if (!serverStartLookedFor_) {
    // Looked for once, whether or not it is found.
    serverStartLookedFor_ = true;
    if (const auto server = ServerProcess(*connection_))
      serverStart_ = ProcessStartAfterBoot(*server);
  }
  const std::uint64_t now = MillisecondsSinceBoot();
  // Time since the X server started: at 90000 ms after boot, a server started at 30000 gives
  // 60000. An unknown start, or one later than now, gives the time since boot.
  return serverStart_ && *serverStart_ <= now ? now - *serverStart_ : now;
}

int LinuxSystemQueries::GetSystemMetrics(int index) {
  switch (index) {
    case SM_MOUSEPRESENT:
      return HasPointingDevice(*connection_) ? 1 : 0;
    case SM_SWAPBUTTON:
      return PointerButtonsSwapped(*connection_) ? 1 : 0;
    default:
      return 0;
  }
}

unsigned LinuxSystemQueries::GetDoubleClickTime() { return DoubleClickTime(*connection_); }

int LinuxSystemQueries::GetDeviceCaps(int index) {
  switch (index) {
    case PLANES:
      return 1;
    case BITSPIXEL:
      return connection_->Screen().root_depth;
    default:
      return 0;
  }
}

std::string LinuxSystemQueries::GetSystemDirectory() {
  std::string directory;
  dl_iterate_phdr(FindCLibrary, &directory);
  // No C library was found under a path, as in a statically linked program.
  if (directory.empty()) return "/usr/lib";
  char real[PATH_MAX];
  // Resolves symbolic links in the path; if that fails, the directory is returned as the loader
  // named it.
  return realpath(directory.c_str(), real) ? std::string(real) : directory;
}

std::string LinuxSystemQueries::GetOperatingSystemName() {
  std::optional<std::string> name;
  // The file in /etc takes precedence. One that is missing reads as empty text, gives no name, and
  // leads on to the next.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    if ((name = PrettyNameOf(ReadWholeFile(file)))) break;
  }
  if (!name) {
    utsname system{};
    name = uname(&system) == 0 ? std::string(system.sysname) + " " + system.release : "Linux";
  }
  const WindowingRelease release = ServerRelease(*connection_);
  return *name + ", " + release.name + " " + release.version;
}

}  // namespace tolvane
