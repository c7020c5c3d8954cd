// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/media_catalogue.h"

namespace tolvane {

class X11Connection;

// $XDG_CONFIG_HOME/tolvane, $XDG_CONFIG_HOME defaulting to ~/.config.
// Computed only; nothing is made.
std::string ConfigDirectoryPath();

// The desktop directory holding System.ini and Win.ini: $windir if set, else
// ConfigDirectoryPath()/desktop. Computed only; nothing is made.
std::string DesktopDirectoryPath();

// Makes `path` and its missing parents, each new one with mode 0700.
bool MakeDirectories(const std::string& path);

using IniEntries = std::vector<std::pair<std::string, std::string>>;

// What the desktop files say about this machine, entry by entry in file order.
struct DesktopFacts {
  IniEntries boot;             // System.ini [boot]
  IniEntries bootDescription;  // System.ini [boot.description]
  IniEntries programs;         // Win.ini [programs]: accessory name -> full path
};

// Looks at the X server, the kernel and the installed programs on $PATH. The
// media sections are not among them: see FillMissingMediaSections.
DesktopFacts GatherDesktopFacts(X11Connection& x);

// For each accessory name ("calc.exe" ...) the first installed program of the
// desktop's equivalents, searched in the directories of `searchPath` (as in
// $PATH). Names without an installed equivalent are left out.
IniEntries FindAccessoryPrograms(std::string_view searchPath);

// Writes System.ini and Win.ini into `directory`, each only when no file of
// that name, in any letter case, is there: the user may have edited it. A file
// appears whole or not at all.
void WriteMissingDesktopFiles(const std::string& directory, const DesktopFacts& facts);

// Whether System.ini lacks [mci] or Win.ini [mci extensions], of the files
// that are there.
bool LacksMediaSections(const std::string& directory);

// Adds System.ini [mci] and Win.ini [mci extensions] from `catalogue` to the
// files that are there without them, touching nothing else in them. Without
// entries a section is not written (no [mci] means no multimedia here).
// True when it added any.
bool AddMissingMediaSections(const std::string& directory, const MediaCatalogue& catalogue);

// When a file lacks its media section, asks `probe` for the catalogue and,
// when it answers, adds the sections still missing then (the user may have
// written one meanwhile) and calls `added` if it added any.
void FillMissingMediaSections(const std::string& directory, MediaCatalogueProbe& probe,
                              std::function<void()> added);

}  // namespace tolvane
