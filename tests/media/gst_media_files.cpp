// SPDX-License-Identifier: GPL-3.0-or-later
#include "gst_media_files.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace tolvane::media_files {

namespace {

// Makes the media the tests play: a CD image with its cue sheet, WAV and MIDI files built byte by
// byte in memory, and an AVI that gst-launch-1.0 encodes. Tone supplies the samples for both the
// disc and the WAV, and the two Put functions write header numbers in the byte order each format
// wants. Sizes are computed from the requested durations, so a test can work out positions and
// lengths in advance.
constexpr int kRate = 44100;
// A sector holds 588 frames of four bytes, a 75th of a second at 44100 frames a second.
constexpr int kSectorBytes = 2352;
constexpr int kSectorsPerSecond = 75;

// Lowest byte first, as WAV wants: 44100 is 0xAC44 and is written as 44 AC. Bits above the given
// number of bytes are dropped.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Highest byte first, as MIDI wants: 1000 in two bytes is written as 03 E8.
void PutBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Stereo 16-bit frames of a sine tone.
std::string Tone(std::int64_t frames, double frequency) {
  std::string samples;
  samples.reserve(static_cast<std::size_t>(frames) * 4);
  for (std::int64_t i = 0; i < frames; ++i) {
    const auto value = static_cast<std::int16_t>(
        8000 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
    for (int channel = 0; channel < 2; ++channel) {
      // The cast to unsigned keeps the bit pattern of a negative sample, so -1 becomes FF FF. Both
      // channels get the same value.
      PutLittleEndian(samples, static_cast<std::uint16_t>(value), 2);
    }
  }
  return samples;
}

// Minutes, seconds and sectors, with 75 sectors to a second: sector 165 becomes 00:02:15.
std::string CueTime(int sector) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sector / (60 * kSectorsPerSecond),
                sector / kSectorsPerSecond % 60, sector % kSectorsPerSecond);
  return text;
}

std::int64_t FramesOf(int milliseconds) { return std::int64_t{kRate} * milliseconds / 1000; }

}  // namespace

// An existing file is emptied first, so a test can overwrite part of what WriteCdImage made.
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Rounds down: 40 sectors are 533.3 ms and give 533.
std::int64_t SectorMilliseconds(int sector) {
  return std::int64_t{sector} * 1000 / kSectorsPerSecond;
}

std::string WriteCdImage(const std::string& directory, const std::string& stem,
                         const std::vector<int>& trackSectors) {
  std::string image;
  std::string cue = "FILE \"" + stem + ".bin\" BINARY\n";
  int sector = 0;
  for (std::size_t track = 0; track < trackSectors.size(); ++track) {
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", track + 1);
    // The sheet gets the sector count before this track is added to it, which is the track's
    // start; the first track starts at 0. The image is named without a directory, so the two files
    // belong side by side.
    cue += std::string("  TRACK ") + number + " AUDIO\n    INDEX 01 " + CueTime(sector) + "\n";
    const std::int64_t frames = std::int64_t{trackSectors[track]} * kSectorBytes / 4;
    // Each track has its own pitch, 220 Hz times its number.
    image += Tone(frames, 220.0 * static_cast<double>(track + 1));
    sector += trackSectors[track];
  }
  WriteBytes(directory + "/" + stem + ".bin", image);
  const std::string cuePath = directory + "/" + stem + ".cue";
  WriteBytes(cuePath, cue);
  return cuePath;
}

std::string WaveBytes(int milliseconds, int declaredMilliseconds) {
  const std::string samples = Tone(FramesOf(milliseconds), 440.0);
  // Only the header uses the declared length. When it exceeds the real one the file looks cut off.
  const auto declaredBytes = static_cast<std::uint32_t>(FramesOf(declaredMilliseconds) * 4);
  std::string wave = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make the 36.
  PutLittleEndian(wave, 36 + declaredBytes, 4);
  wave += "WAVEfmt ";
  PutLittleEndian(wave, 16, 4);
  PutLittleEndian(wave, 1, 2);  // PCM
  PutLittleEndian(wave, 2, 2);  // channels
  PutLittleEndian(wave, kRate, 4);
  PutLittleEndian(wave, kRate * 4, 4);
  PutLittleEndian(wave, 4, 2);
  PutLittleEndian(wave, 16, 2);
  wave += "data";
  PutLittleEndian(wave, declaredBytes, 4);
  return wave + samples;
}

std::string WaveBytes(int milliseconds) { return WaveBytes(milliseconds, milliseconds); }

std::string MidiBytes(int milliseconds) {
  // 1000 ticks a quarter note at 1 000 000 µs a quarter: one tick a millisecond.
  std::string events;
  // The length is passed because the bytes include zeros; without it the string would end at the
  // first of them.
  events += std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7);  // tempo
  events += std::string("\x00\xC0\x00", 3);                  // piano
  events += std::string("\x00\x90\x3C\x60", 4);              // note on
  // The delta time as a variable-length number.
  std::string delta;
  auto ticks = static_cast<std::uint32_t>(milliseconds);
  // The lowest seven bits come last and without the high bit; the loop puts higher groups in front
  // with it set. 700 becomes 85 3C, and 0 stays a single zero byte.
  delta += static_cast<char>(ticks & 0x7F);
  while (ticks >>= 7) delta.insert(delta.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
  events += delta + std::string("\x80\x3C\x40", 3);  // note off
  events += std::string("\x00\xFF\x2F\x00", 4);      // end of track
  std::string midi = "MThd";
  PutBigEndian(midi, 6, 4);
  PutBigEndian(midi, 0, 2);  // one track
  PutBigEndian(midi, 1, 2);
  PutBigEndian(midi, 1000, 2);  // ticks a quarter note
  midi += "MTrk";
  // The track's length precedes its events, so they are built first.
  PutBigEndian(midi, static_cast<std::uint32_t>(events.size()), 4);
  return midi + events;
}

bool WriteAvi(const std::string& path, int frames) {
  QProcess tool;
  tool.start(QStringLiteral("gst-launch-1.0"),
             {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
              QStringLiteral("num-buffers=%1").arg(frames), QStringLiteral("!"),
              QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
              QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"),
              QStringLiteral("avimux"), QStringLiteral("!"), QStringLiteral("filesink"),
              QStringLiteral("location=%1").arg(QString::fromStdString(path))});
  // False when the tool cannot be started, takes longer than 60 seconds, crashes or returns an
  // error code.
  return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit &&
         tool.exitCode() == 0;
}

}  // namespace tolvane::media_files
