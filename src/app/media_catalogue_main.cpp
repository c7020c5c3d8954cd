// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-media-catalogue: prints what this machine can play, for the strip
// to write into the desktop files without loading the media framework itself.
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/media_catalogue_probe.h"
#include "app/media_module.h"

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  auto module = std::make_shared<tolvane::MediaModule>(std::vector<std::string>{
      QCoreApplication::applicationDirPath().toStdString() + "/" + tolvane::kMediaModuleFileName});
  const tolvane::MediaCatalogue catalogue =
      tolvane::NewDeferredMediaCatalogue(module)->ReadMediaCatalogue();
  // The module has said on stderr why it could not be opened.
  if (!module->Adapter()) return 1;
  const std::string lines = tolvane::MediaCatalogueLines(catalogue);
  const bool written = std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
