// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function in the enclosing
// namespace, so it has to be used outside ours.
static void InitImageResources() { Q_INIT_RESOURCE(tolvane_images); }

namespace tolvane {

void InitResources() { InitImageResources(); }

}  // namespace tolvane
