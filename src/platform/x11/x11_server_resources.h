// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// What the X server holds for its clients, as it reports it.
struct XServerFigures {
  // The connection setup's resource_id_mask: the server splits its 29-bit
  // resource ids among its client slots, so it serves 2^29 / (mask + 1)
  // clients at once (256 unless started with -maxclients).
  std::uint32_t resourceIdMask = 0;
  // Connected now, the server's own client included.
  std::uint32_t clients = 0;
  // The bytes of the pixmaps, window backgrounds and GC tiles of all
  // clients, as the server counts them.
  std::uint64_t pixmapBytes = 0;
};

// Reads XServerFigures through the X-Resource extension without waiting for
// the server: each sample collects the answers to the requests the sample
// before sent, and sends the next ones (the list of clients and the pixmap
// bytes of each client of the last list) in one go. It asks on a connection
// of its own that nothing watches, so the answers wait in its socket and
// never wake the program; only the first sample waits for them. A sample's
// figures are the server's as the sample before found it, and a client
// counts its pixmaps from the sample after the one that first lists it.
class X11ServerResources {
 public:
  // An empty name means $DISPLAY. Connects at the first sample.
  explicit X11ServerResources(std::string displayName);
  ~X11ServerResources();
  X11ServerResources(const X11ServerResources&) = delete;
  X11ServerResources& operator=(const X11ServerResources&) = delete;

  // Nothing when the display or its X-Resource extension cannot be had or
  // the server did not answer.
  std::optional<XServerFigures> Sample();

 private:
  struct Requests;
  // Connects and asks for the first figures; false without the extension.
  bool BeginAsking();
  void Ask();
  std::optional<XServerFigures> Collect();

  std::string displayName_;
  xcb_connection_t* connection_ = nullptr;
  std::optional<bool> asking_;
  // One resource id of each client of the last list.
  std::vector<std::uint32_t> clientBases_;
  std::unique_ptr<Requests> asked_;
};

}  // namespace tolvane
