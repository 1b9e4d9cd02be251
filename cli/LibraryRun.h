// tamarell-cli --sd-root DIR --game-art ART: the per-game borders of every
// game on the card that has a picture in ART, for every loader on the card
// (or named by --target) that keeps borders per game.
#pragma once

#include "cli/Options.h"

namespace tamarell::cli {

// Plans every file (card/GameLibrary.h), refusing before the first is
// written, then has the border job write them (RunLibraryJob, which reads,
// fits and dithers each picture once for all the loaders). Prints one line
// a loader, one a game written and one a ROM left alone; on a terminal a
// progress line on standard error while it writes. Raises Exception for a
// refusal, and for a failure part way, naming what was complete before it.
int RunLibrary(const Options& options);

}  // namespace tamarell::cli
