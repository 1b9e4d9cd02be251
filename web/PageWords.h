// The page's choices, passed as the words of the core's tables
// (tamarell_choices()), turned into the border job's settings.
#pragma once

#include "job/BorderJob.h"

namespace tamarell::web {

// The target a word names. Raises Exception for a word of no target.
const BorderTarget& TargetNamed(const char* targetWord);

// The settings the page's words choose. The page always converts: with fit
// "none" a picture is taken as is, as --fit none takes it. An empty
// background word leaves the fit's own; a crop of no width is the whole
// picture. Raises Exception for a word the tables do not hold, and the job's
// refusal of settings that break one of its rules.
BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord, const char* backgroundWord, const PictureArea& crop);

}  // namespace tamarell::web
