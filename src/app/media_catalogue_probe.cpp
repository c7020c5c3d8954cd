// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/media_catalogue_probe.h"

#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/media_module.h"

namespace tolvane {

namespace {

// Carries a media catalogue between two processes as lines of text: one half writes and reads the
// lines, the other runs the helper program that prints them. ProcessMediaCatalogueProbe collects
// the helper's output and parses it once the helper has ended. A missing helper, a failed start, a
// bad exit, too much output or a passed deadline gives an empty catalogue instead. These endings
// meet in Finish, which hands over the answer at most once, and the handlers are tied to context_,
// so destroying that silences them.
constexpr std::string_view kDevicesSection = "mci";
constexpr std::string_view kFileTypesSection = "mci extensions";
// Far more than the framework's every device and file type takes.
constexpr std::size_t kMaxOutputBytes = 1 << 20;

// Bytes of UTF-8 text from 0x80 up pass, thanks to the cast; an empty field does not.
bool IsProperField(std::string_view field) {
  return !field.empty() && std::none_of(field.begin(), field.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

}  // namespace

// Each line is section, key and value with a tab between them. Nothing is escaped: a tab inside a
// key or value gives a line the parser drops.
std::string MediaCatalogueLines(const MediaCatalogue& catalogue) {
  std::string lines;
  const auto add = [&lines](std::string_view section, const auto& entries) {
    for (const auto& [key, value] : entries) {
      lines.append(section).append("\t").append(key).append("\t").append(value).append("\n");
    }
  };
  add(kDevicesSection, catalogue.devices);
  add(kFileTypesSection, catalogue.extensions);
  return lines;
}

MediaCatalogue ParseMediaCatalogueLines(std::string_view lines) {
  MediaCatalogue catalogue;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    // Without a final newline `end` is npos, and substr takes all that is left, so an unterminated
    // last line is still read.
    const std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    // Exactly two tabs are wanted. A malformed line is skipped by itself and the lines after it
    // still count.
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos)
      continue;
    const std::string_view section = line.substr(0, first);
    const std::string_view key = line.substr(first + 1, second - first - 1);
    const std::string_view value = line.substr(second + 1);
    if (!IsProperField(key) || !IsProperField(value)) continue;
    // These characters are syntax in INI-style files, where they would break up a key. Values may
    // hold them.
    if (key.find_first_of("=[];") != std::string_view::npos) continue;
    if (section == kDevicesSection) {
      catalogue.devices.emplace_back(key, value);
    } else if (section == kFileTypesSection) {
      catalogue.extensions.emplace_back(key, value);
    }
  }
  return catalogue;
}

ProcessMediaCatalogueProbe::ProcessMediaCatalogueProbe(std::vector<std::string> candidates,
                                                       std::chrono::milliseconds deadline)
    : candidates_(std::move(candidates)), deadline_(deadline) {}

ProcessMediaCatalogueProbe::~ProcessMediaCatalogueProbe() {
  // No answer after this, and no helper left behind.
  context_.reset();
  // Waiting can itself emit finished(); with context_ already gone, no handler runs on the
  // half-destroyed object.
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(-1);
  }
}

// Meant for one call per object, as output_ and abandoned_ are not reset here.
void ProcessMediaCatalogueProbe::Start(std::function<void(MediaCatalogue)> done) {
  done_ = std::move(done);
  context_ = std::make_unique<QObject>();
  const std::string program = FirstExisting(candidates_);
  if (program.empty()) {
    std::fprintf(stderr, "tolvane: no media catalogue: no %s found\n",
                 kMediaCatalogueHelperFileName);
    // Queued, so that `done` is not called before Start has returned.
    QMetaObject::invokeMethod(
        context_.get(), [this] { Finish({}); }, Qt::QueuedConnection);
    return;
  }

  process_ = std::make_unique<QProcess>();
  QProcess& process = *process_;
  QObject* context = context_.get();
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardInputFile(QProcess::nullDevice());
  QObject::connect(&process, &QProcess::readyReadStandardOutput, context, [this] {
    const QByteArray more = process_->readAllStandardOutput();
    if (abandoned_) return;
    output_ += more;
    if (static_cast<std::size_t>(output_.size()) > kMaxOutputBytes) Abandon();
  });
  QObject::connect(
      &process, &QProcess::finished, context, [this](int exitCode, QProcess::ExitStatus status) {
        // Picks up what arrived since the last readyRead, so the end of the catalogue is not lost.
        output_ += process_->readAllStandardOutput();
        // An exit code other than 0 discards the output, even if some of its lines are complete.
        const bool clean = !abandoned_ && status == QProcess::NormalExit && exitCode == 0;
        Finish(clean ? ParseMediaCatalogueLines(std::string_view(
                           output_.constData(), static_cast<std::size_t>(output_.size())))
                     : MediaCatalogue{});
      });
  // A helper that cannot be started never finishes; the answer waits for
  // the event loop, as every other one does.
  QObject::connect(
      &process, &QProcess::errorOccurred, context,
      [this](QProcess::ProcessError error) {
        // Other errors are left alone: after a crash or a kill finished() still comes, and answers
        // there.
        if (error == QProcess::FailedToStart) Finish({});
      },
      Qt::QueuedConnection);
  // Owned by the context, so it goes when the context does. If it fires after the helper has
  // ended, Abandon does nothing.
  auto* deadline = new QTimer(context);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, context, [this] { Abandon(); });
  deadline->start(deadline_);
  process.start(QString::fromStdString(program), {});
}

void ProcessMediaCatalogueProbe::Abandon() {
  // Its end, coming through the event loop, answers with nothing.
  if (process_->state() == QProcess::NotRunning) return;
  // Set before the kill, so that a helper which exits normally at that very moment still counts as
  // abandoned.
  abandoned_ = true;
  process_->kill();
}

void ProcessMediaCatalogueProbe::Finish(MediaCatalogue catalogue) {
  // done_ is emptied before the call, so a second ending finds nothing to call.
  if (auto done = std::exchange(done_, nullptr)) done(std::move(catalogue));
}

}  // namespace tolvane
