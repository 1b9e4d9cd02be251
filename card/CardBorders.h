// Borders for the loaders on an SD card, or for several named ones: every
// place is planned (the card's settings read, refusals made) before the
// first file is written, then each loader's job runs and one line says what
// became of it. The command line's --sd-root and the web page's "Write to
// SD card..." both run it, so both say the same.
#pragma once

#include "card/CardSettings.h"
#include "job/BorderJob.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {

// The loaders on the card, each `foundBy` "found by PATH". Raises Exception
// "No loader was found on the card ROOT (looked for WHAT)" followed by
// `otherwise` (the front-end's way out, "; name one with --target") when
// there is none.
std::vector<LoaderOnCard> LoadersFoundOnCard(const std::filesystem::path& sdRoot, std::string_view otherwise);

// `report`, which also keeps the name of each file as it is complete.
JobReport RecordingWritten(JobReport report, std::vector<std::string>& written);

// Runs `work`; a failure after some files were written names them, so that
// the user knows which are complete: "REASON (written before it, complete:
// A, B)".
void RunSayingWhatWasWritten(const std::function<void()>& work, const std::vector<std::string>& written);

// Writes the border of each of `loaders` from `picture` with `job`'s
// settings (its target ignored; its games, for the loaders that keep a
// border per game): on the card at job.sdRoot each where the card's
// settings say, else where the job names. Every refusal is made before the
// first file is written. `report` hears of each file as it is complete,
// `say` gets one line a loader: "LOADER (FOUND): wrote FILES (new); it
// shows it", "... (replaced the one there); borders are off in its
// settings: SETTING TO CHANGE", or "LOADER (FOUND): keeps no border per
// game; nothing written". Raises what the jobs raise; a failure after some
// files were written names those (RunSayingWhatWasWritten).
void WriteLoaderBorders(const BorderSettings& job, const std::vector<LoaderOnCard>& loaders, const TPicture& picture,
                        const JobReport& report, const std::function<void(const std::string& line)>& say);

}  // namespace tamarell
