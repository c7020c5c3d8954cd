// SPDX-License-Identifier: GPL-3.0-or-later
#include "playbin.h"

#include <QMetaObject>

namespace tolvane {

namespace {

// A bound on every wait for the pipeline, so that a stream that never
// prerolls (a drive that does not answer) cannot hang the strip.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;

// Null for an empty description, and the constructor then leaves that sink property unset.
// gst_parse_launch can set an error and still return an element, so the error is only freed and
// the returned pointer decides.
GstElement* MakeSink(const std::string& description) {
  if (description.empty()) return nullptr;
  GError* error = nullptr;
  GstElement* sink = gst_parse_launch(description.c_str(), &error);
  if (error) g_error_free(error);
  return sink;
}

// Division truncates: 1,999,999 ns becomes 1 ms.
std::int64_t ToMilliseconds(gint64 nanoseconds) { return nanoseconds / GST_MSECOND; }

}  // namespace

bool EnsureGstreamer() {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  // playbin would take cdparanoiasrc, which reads only drives.
  if (GstPluginFeature* cdio = gst_registry_lookup_feature(gst_registry_get(), "cdiocddasrc")) {
    // One step above primary puts it ahead of sources ranked primary or lower. Without the plugin
    // the lookup gives null, and that does not count as a failure.
    gst_plugin_feature_set_rank(cdio, GST_RANK_PRIMARY + 1);
    gst_object_unref(cdio);
  }
  return true;
}

Playbin::Playbin(const Sinks& sinks, EventHandler handler)
    : pipeline_(gst_element_factory_make("playbin", nullptr)), handler_(std::move(handler)) {
  if (!pipeline_) return;
  // Turns the floating reference from the factory into an owned one, which the destructor's unref
  // gives back.
  gst_object_ref_sink(pipeline_);
  if (GstElement* audio = MakeSink(sinks.audio))
    g_object_set(pipeline_, "audio-sink", audio, nullptr);
  if (GstElement* video = MakeSink(sinks.video))
    g_object_set(pipeline_, "video-sink", video, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline_);
  // The bus keeps a raw `this`, so the destructor has to clear the handler before the object goes.
  gst_bus_set_sync_handler(bus, &Playbin::OnBusMessage, this, nullptr);
  gst_object_unref(bus);
}

Playbin::~Playbin() {
  if (!pipeline_) return;
  // Joins the streaming threads, so no message arrives after this.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
}

// Runs on whichever thread posts the message, often a streaming thread. It therefore never calls
// handler_ itself: it records the first error under the lock and leaves the rest to Deliver.
GstBusSyncReply Playbin::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
  auto& playbin = *static_cast<Playbin*>(self);
  const unsigned generation = playbin.generation_.load();
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      // Only the pipeline's own end counts: every sink posts one first.
      if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin.pipeline_)) {
        playbin.Deliver(generation, {PlaybinEvent::Kind::EndOfStream, {}});
      }
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      PlaybinEvent event{PlaybinEvent::Kind::Error, error ? error->message : "unknown error"};
      event.missingDecoder =
          error && (g_error_matches(error, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
                    g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND));
      if (error) g_error_free(error);
      {
        // Which element fails first varies; a missing decoder is the reason
        // whenever one was missing.
        const std::lock_guard lock(playbin.firstErrorLock_);
        if (!playbin.firstError_) playbin.firstError_ = event;
        playbin.firstError_->missingDecoder |= event.missingDecoder;
      }
      playbin.Deliver(generation, event);
      break;
    }
    default:
      break;
  }
  // Nothing is left queued on the bus: no one pops it.
  return GST_BUS_DROP;
}

// The event is copied into the queue and the generation compared when it runs, not when it is
// posted. An event posted under generation 3 is dropped if Unload has raised the count to 4 by
// then.
void Playbin::Deliver(unsigned generation, const PlaybinEvent& event) {
  QMetaObject::invokeMethod(
      &receiver_,
      [this, generation, event] {
        if (generation == generation_.load()) handler_(event);
      },
      Qt::QueuedConnection);
}

// Success is the one result that counts. After a timeout the state call returns
// GST_STATE_CHANGE_ASYNC, which gives false here.
bool Playbin::Settle() {
  return gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout) ==
         GST_STATE_CHANGE_SUCCESS;
}

std::optional<PlaybinEvent> Playbin::Load(const std::string& uri) {
  const PlaybinEvent failed{PlaybinEvent::Kind::Error, "GStreamer has no playbin"};
  if (!pipeline_) return failed;
  // Stops the last stream and clears firstError_, so that a reason found below belongs to this
  // load.
  Unload();
  g_object_set(pipeline_, "uri", uri.c_str(), nullptr);
  const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  if (change != GST_STATE_CHANGE_FAILURE && Settle()) return std::nullopt;
  // Stopping joins the streaming threads: every error they had is in by then.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  std::optional<PlaybinEvent> reason;
  {
    const std::lock_guard lock(firstErrorLock_);
    reason = firstError_;
  }
  // Must follow the copy above, since it clears firstError_. It also raises the generation, so an
  // error returned from here does not reach the handler as well.
  Unload();
  if (reason) return reason;
  return PlaybinEvent{PlaybinEvent::Kind::Error, "the stream did not start in time"};
}

bool Playbin::Seek(std::int64_t start, std::optional<std::int64_t> stop) {
  if (!pipeline_) return false;
  // GStreamer counts in nanoseconds: a start of 1500 is sent as 1,500,000,000. The flush makes the
  // pipeline preroll again, which is why success also depends on Settle.
  const bool sought = gst_element_seek(
      pipeline_, 1.0, GST_FORMAT_TIME,
      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
      start * GST_MSECOND, stop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
      stop ? *stop * GST_MSECOND : GST_CLOCK_TIME_NONE);
  return sought && Settle();
}

// Does not wait: a change still under way counts as success, and a later failure arrives as an
// Error event.
bool Playbin::Play() {
  return pipeline_ &&
         gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

// Waits, unlike Play, so the pipeline has reached the paused state when this returns true.
bool Playbin::Pause() {
  return pipeline_ &&
         gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && Settle();
}

void Playbin::Unload() {
  if (!pipeline_) return;
  // Has to come before the count goes up: once the streaming threads have stopped, the old stream
  // can post nothing under the new number.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  ++generation_;
  const std::lock_guard lock(firstErrorLock_);
  firstError_.reset();
}

std::optional<std::int64_t> Playbin::Position() const {
  gint64 position = 0;
  if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) {
    return std::nullopt;
  }
  return ToMilliseconds(position);
}

std::optional<std::int64_t> Playbin::Duration() const {
  gint64 duration = 0;
  if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration)) {
    return std::nullopt;
  }
  return ToMilliseconds(duration);
}

bool Playbin::HasVideo() const {
  // Stays 0 without a pipeline. playbin learns its streams while loading, so ask after Load has
  // succeeded.
  gint videoStreams = 0;
  if (pipeline_) g_object_get(pipeline_, "n-video", &videoStreams, nullptr);
  return videoStreams > 0;
}

}  // namespace tolvane
