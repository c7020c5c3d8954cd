// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_system_facts.h"

#include <sys/socket.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x11_reply.h"

namespace tolvane {

namespace {

// XSETTINGS numbers in the byte order the property's first byte names.
class SettingsReader {
 public:
  explicit SettingsReader(std::string_view bytes) : bytes_(bytes) {}

  // Align() may move at_ past the end of a truncated buffer; the first test keeps the subtraction
  // from wrapping round to a huge count.
  bool Has(std::size_t count) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= count; }
  void Skip(std::size_t count) { at_ += count; }
  // Ends at the next multiple of four.
  void Align() { at_ = (at_ + 3) & ~std::size_t{3}; }
  // The caller must have checked Has(size), since the bytes are indexed unchecked. The bytes 01 02
  // read as 513 with the least significant byte first and as 258 with the most significant first.
  std::uint32_t Card(std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[at_ + i]);
      value |= std::uint32_t{byte} << (8 * (msbFirst_ ? size - 1 - i : i));
    }
    at_ += size;
    return value;
  }
  // The text is a view into the caller's bytes and lives no longer than they do.
  std::string_view Text(std::size_t size) {
    const std::string_view text = bytes_.substr(at_, size);
    at_ += size;
    return text;
  }
  void SetMsbFirst(bool msbFirst) { msbFirst_ = msbFirst; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool msbFirst_ = false;
};

}  // namespace

WindowingRelease WindowingReleaseOf(std::string_view vendor, std::uint32_t releaseNumber,
                                    unsigned protocolMajor, unsigned protocolMinor) {
  WindowingRelease release;
  if (vendor.find("X.Org") != std::string_view::npos) {
    // 1.21.1.7 travels as 1 * 10^7 + 21 * 10^5 + 1 * 10^3 + 7.
    release.name = "X.Org";
    // For 12101007 the first division leaves 121, and the remainder 21 drops the leading 1; the
    // next line goes from 12101 to 1.
    release.major = releaseNumber / 100000 % 100;
    release.minor = releaseNumber / 1000 % 100;
    release.version = std::to_string(release.major) + "." + std::to_string(release.minor);
    // A patch of zero is left out: 12013000 gives "20.13".
    if (const unsigned patch = releaseNumber % 1000; patch != 0) {
      release.version += '.';
      release.version += std::to_string(patch);
    }
    return release;
  }
  release.name = std::string(vendor);
  release.major = protocolMajor;
  release.minor = protocolMinor;
  // The text is the vendor's number undivided, while major and minor are the protocol's.
  release.version = std::to_string(releaseNumber);
  return release;
}

WindowingRelease ServerRelease(X11Connection& x) {
  // The setup block came with the connection, so this costs no round trip.
  const xcb_setup_t* setup = xcb_get_setup(x.Connection());
  return WindowingReleaseOf(
      std::string_view(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup)),
      setup->release_number, setup->protocol_major_version, setup->protocol_minor_version);
}

std::optional<pid_t> ServerProcess(X11Connection& x) {
  ucred peer{};
  // The kernel may report success with a pid of 0 when it knows no peer process, so the pid is
  // tested along with the result.
  socklen_t size = sizeof peer;
  if (getsockopt(xcb_get_file_descriptor(x.Connection()), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
          0 ||
      size != sizeof peer || peer.pid <= 0)
    return std::nullopt;
  return peer.pid;
}

bool HasPointingDevice(X11Connection& x) {
  xcb_connection_t* c = x.Connection();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  if (!extension || !extension->present) return false;
  // XInput 2 expects a client to announce its version before it makes other XInput 2 requests.
  auto version =
      Owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return false;
  auto devices = Owned(xcb_input_xi_query_device_reply(
      c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
  if (!devices) return false;
  for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
       xcb_input_xi_device_info_next(&it)) {
    // A master pointer exists even with no hardware behind it, so it proves nothing; the slaves
    // stand for the devices.
    if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) continue;
    const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                xcb_input_xi_device_info_name_length(it.data));
    if (name.find("XTEST") == std::string_view::npos) return true;
  }
  return false;
}

bool PointerButtonsSwapped(X11Connection& x) {
  xcb_connection_t* c = x.Connection();
  auto mapping = Owned(xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
  // The test below reads the third entry, so a pointer with fewer than three buttons counts as not
  // swapped.
  if (!mapping || xcb_get_pointer_mapping_map_length(mapping.get()) < 3) return false;
  const std::uint8_t* map = xcb_get_pointer_mapping_map(mapping.get());
  // Entry i holds the logical button of physical button i + 1: a left-handed mapping starts 3, 2,
  // 1.
  return map[0] == 3 && map[2] == 1;
}

// Walks the settings in order, because where one starts depends on the name and value lengths of
// those before it. Has() goes before the reads of each part, so truncated bytes end in nothing
// rather than in a read past the end.
std::optional<int> XSettingsInteger(std::string_view settings, std::string_view name) {
  SettingsReader reader(settings);
  // The header takes 12 bytes: the byte order with its padding, the serial and the count.
  if (!reader.Has(12)) return std::nullopt;
  // The X protocol's byte orders: 0 least significant byte first, 1 most.
  const char order = settings[0];
  if (order != 0 && order != 1) return std::nullopt;
  reader.SetMsbFirst(order == 1);
  reader.Skip(4);
  reader.Skip(4);  // serial
  const std::uint32_t count = reader.Card(4);
  // The count comes from the property and may be too large; the Has() checks end the loop when the
  // bytes run out.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!reader.Has(4)) return std::nullopt;
    const std::uint32_t type = reader.Card(1);
    reader.Skip(1);
    const std::uint32_t nameLength = reader.Card(2);
    if (!reader.Has(nameLength)) return std::nullopt;
    const std::string_view settingName = reader.Text(nameLength);
    // Names are padded to four bytes: a 19-byte name that starts at offset 16 ends at 35, and the
    // serial follows at 36.
    reader.Align();
    if (!reader.Has(4)) return std::nullopt;
    reader.Skip(4);  // last change serial
    switch (type) {
      case 0: {  // integer
        if (!reader.Has(4)) return std::nullopt;
        const auto value = static_cast<std::int32_t>(reader.Card(4));
        // The name is compared for integers alone; a string or colour of the same name is passed
        // over.
        if (settingName == name) return value;
        break;
      }
      case 1: {  // string
        if (!reader.Has(4)) return std::nullopt;
        const std::uint32_t length = reader.Card(4);
        if (!reader.Has(length)) return std::nullopt;
        reader.Skip(length);
        reader.Align();
        break;
      }
      case 2:  // colour: four 16-bit channels
        if (!reader.Has(8)) return std::nullopt;
        reader.Skip(8);
        break;
      default:
        // The length of an unknown type is unknown too, so the settings after it cannot be found.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<unsigned> XSettingsDoubleClickTime(X11Connection& x) {
  xcb_connection_t* c = x.Connection();
  const xcb_atom_t selection = x.FindAtom("_XSETTINGS_S" + std::to_string(x.ScreenNumber()));
  const xcb_atom_t property = x.FindAtom("_XSETTINGS_SETTINGS");
  if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return std::nullopt;
  // The manager owns a selection named after the screen, such as _XSETTINGS_S0, and keeps the
  // settings as a property of the window that owns it.
  auto owner =
      Owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  const auto settings = x.GetBytes(owner->owner, property, XCB_ATOM_ANY);
  if (!settings) return std::nullopt;
  const auto time = XSettingsInteger(*settings, "Net/DoubleClickTime");
  // Zero and negative times count as unset, so DoubleClickTime() falls back to Qt's and the cast
  // cannot wrap.
  if (!time || *time <= 0) return std::nullopt;
  return static_cast<unsigned>(*time);
}

unsigned DoubleClickTime(X11Connection& x) {
  if (const auto time = XSettingsDoubleClickTime(x)) return *time;
  return static_cast<unsigned>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

}  // namespace tolvane
