// The command line's words for what the core reports: each refusal's rule
// worded with the options that break it (--game, --target, ...), and the
// lines a run's report prints. One table of refusals, worded here only.
#pragma once

#include "card/BorderRun.h"
#include "job/Refusal.h"

#include <string>
#include <vector>

namespace tamarell::cli {

// The refusal as one sentence ("option --frames 2 is for the cartridge: a
// loader's border file holds one frame").
std::string RefusalText(const Refusal& refusal);

// Whether the run says a line for each loader as it is done: on a card,
// and for several loaders' files; the cartridge and one loader's files say
// nothing unless --verbose.
bool SaysEachLoader(const BorderRequest& request);

// One loader's line: "LOADER (named by --target): wrote FILES (new); it
// shows it", "LOADER (found by PATH): wrote FILES (replaced the one there);
// borders are off in its settings: SETTING", "LOADER (...): keeps no border
// per game; nothing written", and for a library "LOADER (...): borders per
// game in FOLDER; it shows them".
// For a loader that keeps one border for every game, with --game or a
// library: "; it shows it (SETTING is set)" or "; borders are off in its
// settings: SETTING", then each game whose own settings decide otherwise.
std::string LoaderLine(const LoaderOutcome& loader, const BorderRequest& request);

// What the loader's line adds about its screen: "; the 3DS top screen shows
// 8 bits a channel, so --dither leaves its file as it is", and the crop its
// screen's shape took. Empty when there is nothing to say.
std::string LoaderNotes(const LoaderOutcome& loader);

// What --check adds to its report of a GBA cartridge image: "--target
// makes a loader's border file instead".
std::string CartridgeCheckAdvice();

// A library's lines, after it is written: one a loader, one a game written,
// one a ROM left alone, and the count.
std::vector<std::string> LibraryLines(const BorderReport& report, const BorderRequest& request);

}  // namespace tamarell::cli
