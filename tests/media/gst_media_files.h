// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Media the tests write themselves: audio-CD images, wave and MIDI files as
// bytes, and a small AVI made by GStreamer's own tools.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::media_files {

// A raw CD image (`stem`.bin: 44.1 kHz 16-bit stereo PCM, 2352 bytes a
// sector) with its cue sheet (`stem`.cue), one track of each length in
// sectors (75 a second). Returns the .cue's path.
std::string WriteCdImage(const std::string& directory, const std::string& stem,
                         const std::vector<int>& trackSectors);

// Where a track of such an image starts, in milliseconds.
std::int64_t SectorMilliseconds(int sector);

// A PCM wave file of `milliseconds` of a tone; `declaredMilliseconds` is what
// its header claims (a truncated file claims more than it holds).
std::string WaveBytes(int milliseconds, int declaredMilliseconds);
std::string WaveBytes(int milliseconds);

// A standard MIDI file playing one note for `milliseconds`.
std::string MidiBytes(int milliseconds);

// Writes the bytes to `path`; false when it cannot.
bool WriteBytes(const std::string& path, const std::string& bytes);

// An AVI of `frames` frames of a test picture at 25 a second, motion JPEG,
// made with gst-launch-1.0. False when the tool failed.
bool WriteAvi(const std::string& path, int frames);

}  // namespace tolvane::media_files
