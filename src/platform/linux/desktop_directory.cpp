// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_directory.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <xcb/xinput.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>

#include "profile_engine.h"
#include "program_start.h"
#include "x11_connection.h"

namespace tolvane {

namespace {

// Gathers what the X server, the kernel, the environment and $PATH tell about the machine, and
// builds missing System.ini and Win.ini files from it. GatherDesktopFacts collects without writing
// files; its result goes to WriteMissingDesktopFiles, which leaves existing files alone and needs
// a directory that exists, such as MakeDirectories provides. The media sections take a second
// path: FillMissingMediaSections tests the files, starts a probe and writes when the catalogue
// arrives, so it finds work only once a file is there. What these steps share is the directory
// itself, so each looks at it again before writing.
constexpr const char* kUnknown = "Unknown";

// XCB hands out replies from malloc that the caller must free, hence free and not delete. A null
// reply, as after a failed request, gives an empty pointer and the deleter does not run.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

// An unset variable and an empty one both give "", so callers need a single test for "not set".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeDirectory() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // getpwuid returns static storage that a later call may overwrite; the path is copied into the
  // result at once.
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return "/";
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Values come from other programs and from sysfs: keep them to one line of
// valid UTF-8 so that the files stay plain INI.
std::string IniValue(std::string_view text) {
  // The round trip through QString replaces invalid UTF-8 sequences with U+FFFD.
  std::string line =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString();
  // A line break inside a value would start a new INI line, so control characters become spaces
  // before trimming: "Foo\nBar\t" ends as "Foo Bar".
  std::replace_if(
      line.begin(), line.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  line = Trimmed(line);
  return line.empty() ? kUnknown : line;
}

// The separator depends on the result so far, not on the position: empty leading parts would add
// none. Parts made by IniValue are not empty, so this does not show here.
std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string result;
  for (const auto& part : parts) {
    if (!result.empty()) result += separator;
    result += part;
  }
  return result;
}

// A file that is missing or unreadable gives "", because getline on a stream that failed to open
// leaves the line empty.
std::string ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return Trimmed(line);
}

// --- the window manager ---

std::string WindowManagerName(X11Connection& x) {
  xcb_ewmh_connection_t& ewmh = *x.Ewmh();
  const auto check = x.GetCardinals(x.Root(), ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
  if (!check || check->empty()) return "none";
  // A window manager that has gone may leave the root's property behind; the
  // check window of a live one names itself.
  const xcb_window_t window = (*check)[0];
  // The check window must carry the same property pointing at itself. Comparing the ids also rules
  // out a window that holds some other value.
  const auto self = x.GetCardinals(window, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
  if (!self || self->empty() || (*self)[0] != window) return "none";
  const auto name = x.GetBytes(window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING);
  // A live window manager without a name gives "Unknown", which keeps it distinct from "none" for
  // no window manager.
  return name ? IniValue(*name) : kUnknown;
}

// --- the display ---

std::string ServerVendor(X11Connection& x) {
  const xcb_setup_t* setup = xcb_get_setup(x.Connection());
  // The vendor string in the setup data has no terminating zero, so its length must be passed
  // along.
  return IniValue(std::string_view(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup)));
}

// X.Org numbers a release major * 10^7 + minor * 10^5 + patch * 10^3 + snapshot.
std::string ServerVersion(std::string_view vendor, std::uint32_t release) {
  // Other vendors number releases their own way, so their number is shown undivided.
  if (vendor.find("X.Org") == std::string_view::npos) return std::to_string(release);
  std::string version = std::to_string(release / 10000000) + "." +
                        std::to_string(release / 100000 % 100) + "." +
                        std::to_string(release / 1000 % 100);
  // A zero snapshot is left out: 12013000 reads "1.20.13".
  if (release % 1000 != 0) {
    // Two appends: GCC 12 takes "." + std::string for an overlapping copy (-Wrestrict).
    version += '.';
    version += std::to_string(release % 1000);
  }
  return version;
}

// --- the pointer ---

// The pointing devices the X server reads, leaving out the XTEST ones that
// exist on every server for synthetic input.
std::vector<std::string> PointerDevices(X11Connection& x) {
  xcb_connection_t* c = x.Connection();
  // This data is cached by the connection and belongs to it, so unlike the replies below it must
  // not be freed.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  if (!extension || !extension->present) return {};
  // A client has to announce its XInput version before it uses version 2 requests; the device
  // query below depends on this exchange coming first.
  auto version =
      Owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return {};
  auto devices = Owned(xcb_input_xi_query_device_reply(
      c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
  if (!devices) return {};
  std::vector<std::string> names;
  for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
       xcb_input_xi_device_info_next(&it)) {
    // Slave pointers stand for the devices themselves. Master pointers, which merge their input
    // into a cursor, are skipped, as are keyboards and floating devices.
    if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) continue;
    std::string name(xcb_input_xi_device_info_name(it.data),
                     xcb_input_xi_device_info_name_length(it.data));
    if (name.find("XTEST") == std::string::npos) names.push_back(IniValue(name));
  }
  return names;
}

// --- the keyboard ---

struct KeyboardNames {
  std::string rules, model, layout, variant, options;
};

// The property holds zero-terminated strings in the order of KeyboardNames. Empty ones keep their
// place: "evdev\0pc105\0us\0\0\0" gives rules, model and layout, with variant and options empty. A
// shorter property leaves the remaining fields empty; a missing one gives nothing.
std::optional<KeyboardNames> XkbNames(X11Connection& x) {
  const auto property = x.GetBytes(x.Root(), x.Atoms().xkbRulesNames, XCB_ATOM_STRING);
  if (!property) return std::nullopt;
  std::array<std::string, 5> fields;
  std::size_t field = 0;
  for (const char c : *property) {
    if (c == '\0') {
      // Stops at the fifth terminator; further bytes would otherwise index past the array.
      if (++field == fields.size()) break;
    } else {
      fields[field] += c;
    }
  }
  return KeyboardNames{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

// Model pc105, layout us and variant intl give "pc105 keyboard, us (intl) layout". A variant has
// meaning only within a layout, so without a layout it is left out.
std::string KeyboardDescription(const KeyboardNames& names) {
  std::string text = (names.model.empty() ? std::string("generic") : names.model) + " keyboard";
  if (!names.layout.empty()) {
    text += ", " + names.layout;
    if (!names.variant.empty()) text += " (" + names.variant + ")";
    text += " layout";
  }
  if (!names.options.empty()) text += ", options " + names.options;
  return text;
}

// --- the locale ---

std::string LocaleName() {
  // LC_ALL comes first because it overrides LANG; an empty value counts as unset.
  for (const char* variable : {"LC_ALL", "LANG"}) {
    std::string value = Environment(variable);
    if (!value.empty()) return value;
  }
  return "C";
}

std::optional<std::string> Codeset(const std::string& localeName) {
  // newlocale returns null for a locale that is not installed; the codeset is then taken from the
  // name itself.
  if (locale_t locale = newlocale(LC_CTYPE_MASK, localeName.c_str(), locale_t{})) {
    // The string belongs to the locale object, so it must be copied before freelocale.
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (!codeset.empty()) return codeset;
  }
  if (const auto dot = localeName.find('.'); dot != std::string::npos) {
    // "de_DE.ISO-8859-15@euro" has its dot at 5 and its @ at 17, which leaves 11 characters,
    // "ISO-8859-15". Without an @ the count is huge and substr cuts it at the end of the name.
    return localeName.substr(dot + 1, localeName.find('@', dot) - dot - 1);
  }
  return std::nullopt;
}

struct Language {
  std::string name;       // "English"
  std::string territory;  // "United States"
};

Language LanguageOf(const std::string& localeName) {
  // "en_US.UTF-8" becomes "en_US"; a name without codeset or modifier stays whole.
  const std::string base = localeName.substr(0, localeName.find_first_of(".@"));
  if (base == "C" || base == "POSIX") return {"C", "POSIX"};
  const QLocale locale(QString::fromStdString(base));
  // QLocale falls back to the C locale for names it does not know. The real C and POSIX were
  // handled above, so here it means an unknown name, which is kept as it stands.
  if (locale.language() == QLocale::C) return {base, kUnknown};
  return {QLocale::languageToString(locale.language()).toStdString(),
          QLocale::territoryToString(locale.territory()).toStdString()};
}

// --- the network and the machine ---

std::vector<std::string> NetworkInterfaces() {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
    std::string name = entry.path().filename().string();
    if (name != "lo") names.push_back(IniValue(name));
  }
  // Directory order is unspecified; sorting keeps the entry the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string MachineDescription(const utsname& system) {
  const std::filesystem::path dmi = "/sys/class/dmi/id";
  const std::string vendor = ReadFirstLine(dmi / "sys_vendor");
  const std::string product = ReadFirstLine(dmi / "product_name");
  // Trimming removes the joining space when one of the two is missing, and leaves "" when both
  // are.
  const std::string both = Trimmed(vendor + " " + product);
  return IniValue(both.empty() ? std::string(system.machine) : both);
}

// --- accessory programs ---

struct Accessory {
  const char* name;
  // In order of preference: the first one installed is taken.
  std::vector<const char*> equivalents;
};

// Must stay above kAccessories, which copies it twice during static initialisation; within one
// source file that runs in order of definition.
const std::vector<const char*> kTextEditors = {"mousepad",   "gedit",   "gnome-text-editor",
                                               "kate",       "kwrite",  "pluma",
                                               "featherpad", "leafpad", "xedit"};

// Only programs with a window of their own: the launcher starts them as they
// are, without a terminal or arguments.
const std::vector<Accessory> kAccessories = {
    {"calc.exe",
     {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "mate-calc", "xcalc"}},
    {"notepad.exe", kTextEditors},
    {"taskman.exe",
     {"lxtask", "gnome-system-monitor", "xfce4-taskmanager", "ksysguard", "mate-system-monitor",
      "qps"}},
    {"winfile.exe", {"pcmanfm", "thunar", "nautilus", "dolphin", "caja", "nemo", "xfe"}},
    {"charmap.exe", {"gucharmap", "kcharselect"}},
    {"clipbrd.exe", {"xclipboard", "copyq", "clipit", "parcellite"}},
    {"write.exe", {"abiword", "lowriter"}},
    {"progman.exe", {"xfce4-appfinder", "lxqt-runner", "gmrun", "dmenu_run"}},
    {"sysedit.exe", kTextEditors},
};

// --- writing ---

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The form with both ends given also compares lengths, so a prefix does not match. The casts
  // matter because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The name of the file in `directory` spelled like `name` in any letter case.
std::optional<std::string> FileNamedIgnoringCase(const std::string& directory,
                                                 std::string_view name) {
  std::error_code error;
  // If several spellings exist side by side, the one the directory happens to list first is
  // returned.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string existing = entry.path().filename().string();
    if (EqualIgnoringCase(existing, name)) return existing;
  }
  return std::nullopt;
}

bool HasFileNamedIgnoringCase(const std::string& directory, std::string_view name) {
  return FileNamedIgnoringCase(directory, name).has_value();
}

constexpr const char* kSystemIni = "System.ini";
constexpr const char* kWinIni = "Win.ini";
constexpr const char* kMediaDevicesSection = "mci";
constexpr const char* kMediaFileTypesSection = "mci extensions";

// Whether the file, if it is there, has the section; a missing file has none.
bool FileHasSection(const std::string& directory, std::string_view fileName,
                    std::string_view section) {
  const auto name = FileNamedIgnoringCase(directory, fileName);
  if (!name) return false;
  ProfileEngine engine(directory);
  // The path uses the spelling found on disk, since file names here are normally case-sensitive.
  const auto sections = engine.SectionNames(directory + "/" + *name);
  return std::any_of(sections.begin(), sections.end(), [&](const std::string& existing) {
    return EqualIgnoringCase(existing, section);
  });
}

// Whether the file is there without the section.
bool FileLacksSection(const std::string& directory, std::string_view fileName,
                      std::string_view section) {
  return HasFileNamedIgnoringCase(directory, fileName) &&
         !FileHasSection(directory, fileName, section);
}

// Adds the section to the file when the file is there without it; true when
// it wrote an entry.
bool AddSectionIfMissing(const std::string& directory, std::string_view fileName,
                         const char* section, const IniEntries& entries) {
  const auto name = FileNamedIgnoringCase(directory, fileName);
  // The section is tested again here because the user may have written it while the probe was
  // running. Without entries nothing is written, not even an empty section.
  if (!name || entries.empty() || FileHasSection(directory, fileName, section)) return false;
  return ProfileEngine(directory)
      .WriteProfileSection(section, entries, directory + "/" + *name)
      .ok();
}

struct IniSection {
  const char* name;
  // A reference, so the entries must outlive the call that receives this list.
  const IniEntries& entries;
};

// Builds the file under a hidden name and moves it into place only when it is
// complete, never over a file that appeared meanwhile.
void WriteFileIfMissing(const std::string& directory, const std::string& fileName,
                        std::initializer_list<IniSection> sections) {
  if (HasFileNamedIgnoringCase(directory, fileName)) return;
  const std::string partial = directory + "/." + fileName + ".partial";
  const std::string target = directory + "/" + fileName;
  // A partial file left by an interrupted run would make the O_EXCL open below fail.
  unlink(partial.c_str());
  // O_EXCL refuses an existing name, links included. Creating the file up front also means that it
  // appears when the sections have no entries.
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  close(fd);
  ProfileEngine engine(directory);
  bool written = true;
  // Empty sections are skipped, and after the first failed write the rest are not attempted.
  for (const auto& section : sections)
    written = written && (section.entries.empty() ||
                          engine.WriteProfileSection(section.name, section.entries, partial).ok());
  // link() fails rather than replace a file that exists.
  if (written) link(partial.c_str(), target.c_str());
  // After a successful link the target is a second name for the same file, so this removes just
  // the hidden name; after a failure it removes the file itself.
  unlink(partial.c_str());
}

}  // namespace

std::string ConfigDirectoryPath() {
  std::string base = Environment("XDG_CONFIG_HOME");
  // Relative values are to be ignored.
  if (base.empty() || base.front() != '/') base = HomeDirectory() + "/.config";
  return base + "/tolvane";
}

std::string DesktopDirectoryPath() {
  std::string windir = Environment("windir");
  return windir.empty() ? ConfigDirectoryPath() + "/desktop" : windir;
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // The search starts at 1 to skip a leading slash. "/home/a/b" makes "/home", then "/home/a",
  // then the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // EEXIST also covers a directory another process has just made, and a plain file of that name;
    // the check at the end catches the latter for the last component.
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Must leave before the loop steps: npos + 1 wraps to 0 and the search would start over.
    if (end == std::string::npos) break;
  }
  struct stat info {};
  // stat follows links, so a link to a directory is accepted.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

IniEntries FindAccessoryPrograms(std::string_view searchPath) {
  IniEntries programs;
  for (const auto& accessory : kAccessories) {
    for (const char* equivalent : accessory.equivalents) {
      if (auto path = FindOnSearchPath(equivalent, searchPath)) {
        programs.emplace_back(accessory.name, *path);
        // One program per accessory; without this, later equivalents would add the same key again.
        break;
      }
    }
  }
  return programs;
}

DesktopFacts GatherDesktopFacts(X11Connection& x) {
  DesktopFacts facts;
  // Zeroed so that the fields read as empty strings should uname fail.
  utsname system{};
  uname(&system);

  const std::string vendor = ServerVendor(x);
  const std::uint32_t release = xcb_get_setup(x.Connection())->release_number;
  const ScreenResolution screen = x.ReadScreenResolution();
  const std::string display = vendor + " " + ServerVersion(vendor, release) + ", " +
                              std::to_string(screen.widthPixels) + "x" +
                              std::to_string(screen.heightPixels) + " pixels, " +
                              std::to_string(screen.depth) + "-bit colour";
  const std::vector<std::string> pointers = PointerDevices(x);
  const std::optional<KeyboardNames> keyboard = XkbNames(x);
  // Cleaned before Codeset and LanguageOf see it, so they work on the same text that is written as
  // language.dll.
  const std::string locale = IniValue(LocaleName());
  const std::optional<std::string> codeset = Codeset(locale);
  const Language language = LanguageOf(locale);
  const std::string languageName = IniValue(language.name);
  const std::vector<std::string> network = NetworkInterfaces();

  // Short identifiers go here and readable text into bootDescription: two interfaces read "eth0
  // wlan0" here and "eth0, wlan0" there. The order of the entries is their order in the file.
  facts.boot = {
      {"shell", WindowManagerName(x)},
      {"system.drv",
       IniValue(std::string(system.sysname) + " " + system.release + " " + system.machine)},
      {"display.drv", IniValue(vendor + " " + std::to_string(release))},
      {"mouse.drv", pointers.empty() ? kUnknown : pointers.front()},
      {"keyboard.drv", keyboard ? IniValue(keyboard->rules) : kUnknown},
      {"network.drv", network.empty() ? "none" : Joined(network, " ")},
      {"language.dll", locale},
  };
  // In aspect the resolution is rounded to whole numbers: 95.8 dpi both ways gives "100,96,96".
  facts.bootDescription = {
      {"system.drv", MachineDescription(system)},
      {"display.drv", IniValue(display)},
      {"mouse.drv", pointers.empty() ? kUnknown : Joined(pointers, ", ")},
      {"keyboard.typ", keyboard ? IniValue(KeyboardDescription(*keyboard)) : kUnknown},
      {"network.drv", network.empty() ? "No Network Installed" : Joined(network, ", ")},
      {"language.dll", IniValue(language.name + " (" + language.territory + ")")},
      {"codepage", codeset ? IniValue(*codeset) : kUnknown},
      {"woafont.fon", languageName + " (" + (codeset ? IniValue(*codeset) : kUnknown) + ")"},
      {"aspect", "100," + std::to_string(std::lround(screen.dpiX)) + "," +
                     std::to_string(std::lround(screen.dpiY))},
  };
  facts.programs = FindAccessoryPrograms(Environment("PATH"));
  return facts;
}

// The two files are handled independently: one that exists does not keep the other from being
// written. Failures are not reported.
void WriteMissingDesktopFiles(const std::string& directory, const DesktopFacts& facts) {
  WriteFileIfMissing(directory, kSystemIni,
                     {{"boot", facts.boot}, {"boot.description", facts.bootDescription}});
  WriteFileIfMissing(directory, kWinIni, {{"programs", facts.programs}});
}

bool LacksMediaSections(const std::string& directory) {
  return FileLacksSection(directory, kSystemIni, kMediaDevicesSection) ||
         FileLacksSection(directory, kWinIni, kMediaFileTypesSection);
}

bool AddMissingMediaSections(const std::string& directory, const MediaCatalogue& catalogue) {
  // Both calls are made before their results are combined; joining the calls themselves with ||
  // would skip Win.ini whenever System.ini gained a section.
  const bool devices =
      AddSectionIfMissing(directory, kSystemIni, kMediaDevicesSection, catalogue.devices);
  const bool fileTypes =
      AddSectionIfMissing(directory, kWinIni, kMediaFileTypesSection, catalogue.extensions);
  return devices || fileTypes;
}

void FillMissingMediaSections(const std::string& directory, MediaCatalogueProbe& probe,
                              std::function<void()> added) {
  // Avoids starting the probe when there is nothing to fill in, including when neither file
  // exists.
  if (!LacksMediaSections(directory)) return;
  // The directory is captured by value and the callback moved in, because the answer may come
  // after this function has returned.
  probe.Start([directory, added = std::move(added)](const MediaCatalogue& catalogue) {
    // An empty `added` is allowed; calling it untested would throw.
    if (AddMissingMediaSections(directory, catalogue) && added) added();
  });
}

}  // namespace tolvane
