// SPDX-License-Identifier: GPL-3.0-or-later
#include "gst_media_catalogue.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "cd_disc.h"
#include "playbin.h"

namespace tolvane {

namespace {

constexpr const char* kWaveAudio = "WaveAudio";
constexpr const char* kSequencer = "Sequencer";
constexpr const char* kAviVideo = "AVIVideo";
constexpr const char* kMpegVideo = "MPEGVideo";
constexpr const char* kCdAudio = "CDAudio";

// Media types outside audio/ and video/ that hold sound or pictures.
constexpr std::array kMediaContainers = {"application/ogg", "application/x-3gp",
                                         "application/x-ape", "application/vnd.rn-realmedia",
                                         "application/mxf"};

std::string DeviceTypeForMediaType(std::string_view mediaType) {
  if (mediaType == "audio/x-wav") return kWaveAudio;
  if (mediaType == "audio/midi" || mediaType == "audio/riff-midi") return kSequencer;
  if (mediaType == "video/x-msvideo") return kAviVideo;
  if (mediaType.starts_with("audio/") || mediaType.starts_with("video/") ||
      std::find(kMediaContainers.begin(), kMediaContainers.end(), mediaType) !=
          kMediaContainers.end()) {
    return kMpegVideo;
  }
  return {};
}

struct FeatureListFree {
  void operator()(GList* list) const { gst_plugin_feature_list_free(list); }
};
using FeatureList = std::unique_ptr<GList, FeatureListFree>;

struct CapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using Caps = std::unique_ptr<GstCaps, CapsUnref>;

bool HasKlass(GstElementFactory* factory, const char* word) {
  const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  return klass && std::string_view(klass).find(word) != std::string_view::npos;
}

// The registry's demuxers, parsers and decoders, as decodebin looks them up.
class Decoders {
 public:
  Decoders()
      : all_(gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE,
                                                   GST_RANK_MARGINAL)) {}

  // The factories that take `caps` on a sink pad.
  FeatureList Accepting(GstCaps* caps) const {
    return FeatureList(gst_element_factory_list_filter(all_.get(), caps, GST_PAD_SINK, FALSE));
  }

  // The name of the element that unpacks or decodes `caps`, empty when none
  // does. A parser alone only frames the stream: it counts when a decoder
  // takes what it gives.
  std::string Unpacker(GstCaps* caps, bool throughParser = true) const {
    const FeatureList accepting = Accepting(caps);
    for (GList* item = accepting.get(); item; item = item->next) {
      auto* factory = GST_ELEMENT_FACTORY(item->data);
      const char* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
      if (HasKlass(factory, "Decoder") || HasKlass(factory, "Demuxer")) return name;
      if (throughParser && HasKlass(factory, "Parser") && ParsedStreamDecodes(factory)) return name;
    }
    return {};
  }

  bool HasDecoder(const char* kind) const {
    for (GList* item = all_.get(); item; item = item->next) {
      auto* factory = GST_ELEMENT_FACTORY(item->data);
      if (HasKlass(factory, "Decoder") && HasKlass(factory, kind)) return true;
    }
    return false;
  }

 private:
  bool ParsedStreamDecodes(GstElementFactory* parser) const {
    for (const GList* pad = gst_element_factory_get_static_pad_templates(parser); pad;
         pad = pad->next) {
      auto* pattern = static_cast<GstStaticPadTemplate*>(pad->data);
      if (pattern->direction != GST_PAD_SRC) continue;
      const Caps produced(gst_static_caps_get(&pattern->static_caps));
      if (!Unpacker(produced.get(), false).empty()) return true;
    }
    return false;
  }

  FeatureList all_;
};

// fluiddec loads the first sound font it finds in sounds/sf2 or sounds/sf3
// of the system data directories. GLib keeps those as the process started;
// reading the variable here sees what a test sets.
bool HasSoundFont() {
  const char* variable = std::getenv("XDG_DATA_DIRS");
  std::stringstream directories(variable && *variable ? variable : "/usr/local/share:/usr/share");
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (directory.empty()) continue;
    for (const char* fonts : {"sounds/sf2", "sounds/sf3"}) {
      std::error_code error;
      for (const auto& entry :
           std::filesystem::directory_iterator(std::filesystem::path(directory) / fonts, error)) {
        if (entry.is_regular_file(error)) return true;
      }
    }
  }
  return false;
}

bool HasCdDrive() {
  std::ifstream info("/proc/sys/dev/cdrom/info");
  std::string line;
  while (std::getline(info, line)) {
    constexpr std::string_view kDriveName = "drive name:";
    if (line.starts_with(kDriveName) &&
        line.find_first_not_of(" \t", kDriveName.size()) != std::string::npos) {
      return true;
    }
  }
  return !CdDrives().empty();
}

bool IsPlainExtension(std::string_view extension) {
  return !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
}

struct FileType {
  std::string mediaType;
  std::vector<std::string> extensions;
};

// The type finders' media types with the extensions they know. RIFF MIDI's
// own extension goes with it; the commonest types come first, so that the
// open dialog's first entry is a wave file.
std::vector<FileType> FileTypes() {
  std::vector<FileType> types;
  const FeatureList finders(gst_type_find_factory_get_list());
  for (GList* item = finders.get(); item; item = item->next) {
    auto* finder = GST_TYPE_FIND_FACTORY(item->data);
    const Caps caps(gst_type_find_factory_get_caps(finder)
                        ? gst_caps_ref(gst_type_find_factory_get_caps(finder))
                        : nullptr);
    if (!caps || gst_caps_is_empty(caps.get()) || gst_caps_is_any(caps.get())) continue;
    // GStreamer's own finders are named by their media type; a finder's caps
    // may list related types first (Ogg's start with Kate).
    const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(finder));
    FileType type{name.find('/') != std::string::npos
                      ? name
                      : gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)),
                  {}};
    if (const gchar* const* extensions = gst_type_find_factory_get_extensions(finder)) {
      for (; *extensions; ++extensions) type.extensions.emplace_back(*extensions);
    }
    if (type.mediaType == "audio/riff-midi") type.extensions.emplace_back("rmi");
    types.push_back(std::move(type));
  }
  const auto precedence = [](const FileType& type) {
    const std::string device = DeviceTypeForMediaType(type.mediaType);
    return device == kWaveAudio ? 0 : device == kSequencer ? 1 : device == kAviVideo ? 2 : 3;
  };
  std::stable_sort(types.begin(), types.end(), [&](const FileType& a, const FileType& b) {
    return std::pair(precedence(a), a.mediaType) < std::pair(precedence(b), b.mediaType);
  });
  return types;
}

}  // namespace

std::string DeviceTypeForExtension(const std::string& extension) {
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "wav") return kWaveAudio;
  if (lower == "mid" || lower == "midi" || lower == "rmi") return kSequencer;
  if (lower == "avi") return kAviVideo;
  return kMpegVideo;
}

MediaCatalogue GstMediaCatalogue::ReadMediaCatalogue() {
  MediaCatalogue catalogue;
  if (!EnsureGstreamer()) return catalogue;
  const Decoders decoders;

  // Which device types can play here, and the element that serves each.
  std::vector<std::pair<std::string, std::string>> servers;
  std::set<std::string> served;
  const auto serve = [&](const std::string& device, const std::string& element) {
    if (element.empty() || served.count(device)) return;
    served.insert(device);
    servers.emplace_back(device, element);
  };
  const bool hasAudioDecoder = decoders.HasDecoder("Audio");
  const bool hasVideoDecoder = decoders.HasDecoder("Video");
  const std::vector<FileType> types = FileTypes();
  for (const FileType& type : types) {
    const std::string device = DeviceTypeForMediaType(type.mediaType);
    if (device.empty() || type.extensions.empty()) continue;
    const Caps caps(gst_caps_new_empty_simple(type.mediaType.c_str()));
    const std::string unpacker = decoders.Unpacker(caps.get());
    if (unpacker.empty()) continue;
    if (device == kSequencer) {
      // The MIDI events need a synthesizer, and the synthesizer its sounds.
      const Caps events(gst_caps_new_empty_simple("audio/x-midi-event"));
      const std::string synthesizer = decoders.Unpacker(events.get(), false);
      if (synthesizer.empty() || !HasSoundFont()) continue;
      serve(device, synthesizer);
    } else if (device == kAviVideo) {
      if (!hasVideoDecoder) continue;
      serve(device, unpacker);
    } else if (device == kMpegVideo) {
      if (!hasAudioDecoder && !hasVideoDecoder) continue;
      serve(device, "playbin");
    } else {
      serve(device, unpacker);
    }
    for (const std::string& extension : type.extensions) {
      const bool known = std::any_of(catalogue.extensions.begin(), catalogue.extensions.end(),
                                     [&](const auto& entry) { return entry.first == extension; });
      if (IsPlainExtension(extension) && !known)
        catalogue.extensions.emplace_back(extension, device);
    }
  }
  if (GstElementFactory* cd = gst_element_factory_find("cdiocddasrc")) {
    gst_object_unref(cd);
    if (HasCdDrive()) serve(kCdAudio, "cdiocddasrc");
  }
  catalogue.devices = std::move(servers);
  return catalogue;
}

}  // namespace tolvane
