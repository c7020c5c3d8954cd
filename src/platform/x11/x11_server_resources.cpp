// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_server_resources.h"

#include <xcb/res.h>

#include <cstdlib>
#include <span>
#include <utility>

#include "x11_reply.h"

namespace tolvane {

// Runs X-Resource requests as a pipeline one batch deep: Ask() sends a batch and keeps its cookies
// here, and the next Collect() takes them away and redeems them, so a Collect() must follow an
// Ask(). The client list read from one batch decides, through clientBases_, whose pixmaps the next
// batch asks about. Sample() alternates the two after BeginAsking() has primed them.
struct X11ServerResources::Requests {
  xcb_res_query_clients_cookie_t clients;
  std::vector<xcb_res_query_client_pixmap_bytes_cookie_t> pixmapBytes;
};

X11ServerResources::X11ServerResources(std::string displayName)
    : displayName_(std::move(displayName)) {}

X11ServerResources::~X11ServerResources() {
  // Answers not collected go with the connection.
  if (connection_) xcb_disconnect(connection_);
}

std::optional<XServerFigures> X11ServerResources::Sample() {
  // The outcome is kept: a display that cannot be opened or lacks the extension is not tried
  // again.
  if (!asking_) asking_ = BeginAsking();
  if (!*asking_ || xcb_connection_has_error(connection_)) return std::nullopt;
  std::optional<XServerFigures> figures = Collect();
  Ask();
  return figures;
}

bool X11ServerResources::BeginAsking() {
  connection_ = xcb_connect(displayName_.empty() ? nullptr : displayName_.c_str(), nullptr);
  // xcb_connect() returns an object even when it fails, so the failure path below has something to
  // disconnect.
  const xcb_query_extension_reply_t* extension =
      xcb_connection_has_error(connection_) ? nullptr
                                            : xcb_get_extension_data(connection_, &xcb_res_id);
  if (!extension || !extension->present) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return false;
  }
  // The extension's protocol has the versions agreed before anything else is asked.
  xcb_discard_reply(connection_, xcb_res_query_version(connection_, 1, 0).sequence);
  // The first figures cannot wait a sample: the list of clients, then their pixmaps.
  Ask();
  // These figures are dropped: no client was known when the batch was sent, so its pixmap sum is
  // 0.
  Collect();
  Ask();
  return true;
}

void X11ServerResources::Ask() {
  asked_ = std::make_unique<Requests>();
  asked_->clients = xcb_res_query_clients(connection_);
  asked_->pixmapBytes.reserve(clientBases_.size());
  for (const std::uint32_t base : clientBases_)
    asked_->pixmapBytes.push_back(xcb_res_query_client_pixmap_bytes(connection_, base));
  xcb_flush(connection_);
}

std::optional<XServerFigures> X11ServerResources::Collect() {
  const std::unique_ptr<Requests> asked = std::move(asked_);
  xcb_generic_error_t* error = nullptr;
  const auto clients = Owned(xcb_res_query_clients_reply(connection_, asked->clients, &error));
  std::free(error);
  std::uint64_t pixmapBytes = 0;
  // Runs even when the client list failed, so that no reply of this batch stays queued in the
  // connection.
  for (const auto cookie : asked->pixmapBytes) {
    // A client that left since it was asked for answers with an error and holds nothing.
    error = nullptr;
    const auto reply = Owned(xcb_res_query_client_pixmap_bytes_reply(connection_, cookie, &error));
    std::free(error);
    // The count comes in two 32-bit halves: an overflow of 1 with bytes of 512 makes 4294967808.
    if (reply) pixmapBytes += reply->bytes | std::uint64_t{reply->bytes_overflow} << 32;
  }
  // Cleared before the check: after a failed list the next batch asks for no pixmaps.
  clientBases_.clear();
  if (!clients) return std::nullopt;
  for (const xcb_res_client_t& client :
       std::span(xcb_res_query_clients_clients(clients.get()),
                 static_cast<std::size_t>(xcb_res_query_clients_clients_length(clients.get()))))
    clientBases_.push_back(client.resource_base);

  XServerFigures figures;
  figures.resourceIdMask = xcb_get_setup(connection_)->resource_id_mask;
  figures.clients = static_cast<std::uint32_t>(clientBases_.size());
  figures.pixmapBytes = pixmapBytes;
  return figures;
}

}  // namespace tolvane
