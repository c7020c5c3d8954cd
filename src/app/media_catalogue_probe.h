// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_catalogue.h"

namespace tolvane {

// The catalogue as the helper prints it: one entry a line,
// "section<TAB>key<TAB>value", the section "mci" or "mci extensions".
std::string MediaCatalogueLines(const MediaCatalogue& catalogue);

// The entries of the lines that are proper: three tab-separated fields, none
// empty or holding control characters, a known section, and a key that
// cannot break an INI line. The other lines are left out.
MediaCatalogue ParseMediaCatalogueLines(std::string_view lines);

// The helper's own file name, in the directory of the media module.
inline constexpr const char* kMediaCatalogueHelperFileName = "tolvane-media-catalogue";

// Runs the first of `candidates` that exists, without arguments, and reads
// its lines. Anything other than a clean exit in time (no helper, a failed
// start, an exit status other than 0, a crash, more output than a catalogue
// takes, the deadline passed) reads as an empty catalogue; a helper still
// running then is killed.
class ProcessMediaCatalogueProbe final : public MediaCatalogueProbe {
 public:
  explicit ProcessMediaCatalogueProbe(
      std::vector<std::string> candidates,
      std::chrono::milliseconds deadline = std::chrono::seconds(30));
  ~ProcessMediaCatalogueProbe() override;
  ProcessMediaCatalogueProbe(const ProcessMediaCatalogueProbe&) = delete;
  ProcessMediaCatalogueProbe& operator=(const ProcessMediaCatalogueProbe&) = delete;

  void Start(std::function<void(MediaCatalogue)> done) override;

 private:
  // Kills the helper; its output no longer counts.
  void Abandon();
  void Finish(MediaCatalogue catalogue);

  std::vector<std::string> candidates_;
  std::chrono::milliseconds deadline_;
  std::function<void(MediaCatalogue)> done_;
  std::unique_ptr<QProcess> process_;
  QByteArray output_;
  bool abandoned_ = false;
  // Owns the deadline's timer and the deferred answers, so that destroying
  // the probe drops them.
  std::unique_ptr<QObject> context_;
};

}  // namespace tolvane
