// SPDX-License-Identifier: GPL-3.0-or-later
// Open-to-playing time and CPU while playing a wave file: the product's
// GStreamer device beside gst-play-1.0 on the same file, in the same run.
//
//   media_bench --runs N --seconds S     the whole comparison (prints a table)
//   media_bench --play FILE              one product player: prints the time
//                                        from Open to playing, plays until killed
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gst_multimedia.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSink = "fakesink sync=true";

// A 16-bit stereo 44.1 kHz wave of `seconds` of a sawtooth.
void WriteWave(const std::string& path, int seconds) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(seconds) * 44100 * 4;
  std::ofstream out(path, std::ios::binary);
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  out << "RIFF";
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  out << "data";
  put(bytes, 4);
  for (std::uint32_t i = 0; i < bytes / 4; ++i) {
    const auto sample = static_cast<std::uint16_t>((i % 100) * 160);
    put(sample, 2), put(sample, 2);
  }
}

// CPU time of every thread of a process, in nanoseconds on a CPU.
long long CpuNanoseconds(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    long long onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  return total;
}

struct Child {
  pid_t pid = -1;
  int output = -1;
};

// Starts a program with its output (or, with `readErrors`, its error output
// instead) on a pipe, the environment added to ours.
Child Spawn(const std::vector<std::string>& arguments, bool readErrors = false,
            const std::vector<std::string>& environment = {}) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1],
                                   readErrors ? STDERR_FILENO : STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // gst-play's position line every 100 ms is not for the table.
  if (readErrors)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
  for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  Child child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  child.output = pipeEnds[0];
  return child;
}

// Reads the child's output until a line (or a \r-ended progress line) holds `marker`.
bool ReadUntil(int fd, const std::string& marker, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.find(marker) != std::string::npos) return true;
  }
}

void End(Child& child) {
  kill(child.pid, SIGTERM);
  waitpid(child.pid, nullptr, 0);
  close(child.output);
}

struct Sample {
  double openToPlayingMs;
  double cpuMsPerSecond;
};

// GStreamer's debug log stamps each line with the time since gst_init; the
// line that says playbin has reached PLAYING ends gst-play's open. The
// product's own figure runs from its Open, which loads GStreamer, to a
// position past 0, a little later than that state change.
Sample MeasureGstPlay(const std::string& file, int seconds) {
  Child child =
      Spawn({"gst-play-1.0", "--no-interactive", std::string("--audiosink=") + kSink, file}, true,
            {"GST_DEBUG=GST_STATES:4", "GST_DEBUG_NO_COLOR=1"});
  if (child.pid < 0) {
    std::fprintf(stderr, "media_bench: cannot start gst-play-1.0\n");
    std::exit(2);
  }
  const std::string marker = "<playbin> completed state change to PLAYING";
  std::string text;
  if (!ReadUntil(child.output, marker, text)) {
    std::fprintf(stderr, "media_bench: gst-play-1.0 ended without playing:\n%s\n", text.c_str());
    std::exit(2);
  }
  const auto lineStart = text.rfind('\n', text.find(marker));
  unsigned hours = 0, minutes = 0;
  double secondsSinceInit = 0;
  std::sscanf(text.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1), "%u:%u:%lf",
              &hours, &minutes, &secondsSinceInit);
  const double openMs = ((hours * 60 + minutes) * 60 + secondsSinceInit) * 1000;
  const long long before = CpuNanoseconds(child.pid);
  QThread::sleep(static_cast<unsigned long>(seconds));
  const long long after = CpuNanoseconds(child.pid);
  End(child);
  return {openMs, static_cast<double>(after - before) / 1e6 / seconds};
}

Sample MeasureProduct(const std::string& self, const std::string& file, int seconds) {
  Child child = Spawn({self, "--play", file});
  std::string text;
  if (child.pid < 0 || !ReadUntil(child.output, "\n", text)) {
    std::fprintf(stderr, "media_bench: the product's player did not play\n");
    std::exit(2);
  }
  const double openMs = std::stod(text.substr(text.find(' ') + 1));
  const long long before = CpuNanoseconds(child.pid);
  QThread::sleep(static_cast<unsigned long>(seconds));
  const long long after = CpuNanoseconds(child.pid);
  End(child);
  return {openMs, static_cast<double>(after - before) / 1e6 / seconds};
}

// The product's device, as the media toolbar drives it: Open, then Play.
int PlayOne(int argc, char* argv[], const std::string& file) {
  QCoreApplication app(argc, argv);
  tolvane::GstMultimediaSystem::Options options;
  options.audioSink = kSink;
  options.videoSink = kSink;
  tolvane::GstMultimediaSystem system(options);
  const auto device = system.NewDevice();
  const auto start = Clock::now();
  if (device->Open("", file) != tolvane::MciError::None) return 1;
  if (device->Play(std::nullopt, std::nullopt) != tolvane::MciError::None) return 1;
  while (device->Position() <= 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  std::printf("open-to-playing-ms %.3f\n",
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 7;
  int seconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--play") == 0) return PlayOne(argc, argv, argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::stoi(argv[i + 1]);
  }
  QTemporaryDir directory;
  const std::string wave = directory.filePath("tone.wav").toStdString();
  WriteWave(wave, seconds + 10);
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  std::vector<double> productOpen, productCpu, gstOpen, gstCpu;
  for (int round = 0; round <= runs; ++round) {
    // Round 0 warms the registry and the page cache; turns alternate.
    const bool productFirst = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool product = (turn == 0) == productFirst;
      const Sample sample =
          product ? MeasureProduct(self, wave, seconds) : MeasureGstPlay(wave, seconds);
      if (round == 0) continue;
      (product ? productOpen : gstOpen).push_back(sample.openToPlayingMs);
      (product ? productCpu : gstCpu).push_back(sample.cpuMsPerSecond);
    }
  }
  std::printf("%-14s %22s %22s\n", "player", "open to playing ms", "CPU ms per s playing");
  std::printf("%-14s %22.1f %22.2f\n", "Tolvane", Median(productOpen), Median(productCpu));
  std::printf("%-14s %22.1f %22.2f\n", "gst-play-1.0", Median(gstOpen), Median(gstCpu));
  std::printf("open to playing: %.2f (goal <= 1.2); CPU while playing: %.2f (goal <= 1.2)\n",
              Median(productOpen) / Median(gstOpen), Median(productCpu) / Median(gstCpu));
  return 0;
}
