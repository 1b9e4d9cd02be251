// The Create command: a GBA cartridge image that shows the border picture.
// This header gathers the builder's parts for its callers:
//   CartridgeLayout.h    where a build puts things, and the limits it keeps
//   CartridgeFiles.h     which template, loader and output a build uses
//   TemplateScan.h       reading a template (is it chained, where its markers lie)
//   ChainPlan.h          what a build writes, worked out before writing (pure)
//   CartridgeAssembly.h  the whole image in memory (pure)
//   CartridgeWriter.h    the image streamed into the output file
//   SecondFrame.h        a second frame put into a built image
#pragma once

#include "builder/CartridgeAssembly.h"
#include "builder/CartridgeFiles.h"
#include "builder/CartridgeLayout.h"
#include "builder/CartridgeWriter.h"
#include "builder/SecondFrame.h"
#include "builder/TemplateScan.h"
