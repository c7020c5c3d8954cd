// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolvane {

// Registers the embedded pictures under :/images/. The resources live in a
// static library, so call this once before the first picture is loaded.
void InitResources();

}  // namespace tolvane
