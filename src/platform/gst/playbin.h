// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tolvane {

// Loads GStreamer the first time it is called; false when it cannot start.
// Tells playbin to read cdda:// through cdiocddasrc, the one CD source that
// also reads disc images.
bool EnsureGstreamer();

// What a playbin reports after a call has returned.
struct PlaybinEvent {
  enum class Kind { EndOfStream, Error } kind;
  std::string error;  // for Error: GStreamer's message
  bool missingDecoder = false;
};

// One playbin whose bus messages reach the thread that made it (the
// user-interface thread) through a synchronous handler that posts them: a bus
// watch would need GLib's main loop, which Qt runs only on some builds.
class Playbin {
 public:
  // The sinks are gst-launch descriptions ("fakesink sync=true"); empty ones
  // let playbin choose the desktop's audio sink and a video window.
  struct Sinks {
    std::string audio;
    std::string video;
  };
  using EventHandler = std::function<void(const PlaybinEvent&)>;

  // Call EnsureGstreamer() first.
  Playbin(const Sinks& sinks, EventHandler handler);
  ~Playbin();
  Playbin(const Playbin&) = delete;
  Playbin& operator=(const Playbin&) = delete;

  // Loads `uri` and waits until it is paused at its start; on failure the
  // pipeline is stopped and the reason returned.
  std::optional<PlaybinEvent> Load(const std::string& uri);
  // Paused at `start` (ms from the start of the stream), ending at `stop`.
  bool Seek(std::int64_t start, std::optional<std::int64_t> stop);
  bool Play();
  bool Pause();
  // Back to nothing loaded; events still on their way are dropped.
  void Unload();

  // Within the stream, in ms; nothing when it cannot tell.
  std::optional<std::int64_t> Position() const;
  std::optional<std::int64_t> Duration() const;
  bool HasVideo() const;

 private:
  static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
  void Deliver(unsigned generation, const PlaybinEvent& event);
  // Waits for a state change that runs on in GStreamer's threads.
  bool Settle();

  GstElement* pipeline_ = nullptr;
  // Posted events die with it, so none reaches a playbin that has gone.
  QObject receiver_;
  EventHandler handler_;
  // Counts loads, so that what the last stream posted does not reach the next.
  std::atomic<unsigned> generation_{0};
  // The first error since the last load, read when a load fails; it counts
  // as a missing decoder when any error since was one.
  std::optional<PlaybinEvent> firstError_;
  mutable std::mutex firstErrorLock_;
};

}  // namespace tolvane
