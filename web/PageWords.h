// The page's choices, passed as the words of the core's tables
// (tamarell_choices()), turned into the border job's settings and request.
#pragma once

#include "job/BorderJob.h"
#include "job/BorderRequest.h"

#include <optional>
#include <string>

namespace tamarell::web {

// The target a word names. Raises Exception for a word of no target.
const BorderTarget& TargetNamed(const char* targetWord);

// The word of a fit, as the page's Fit list holds it.
const char* FitWord(FitMode fit);
// The dither's word, as the choices hold it.
const char* DitherWord(DitherMode dither);

// The settings the page's words choose, for rendering: their target set.
// The page always converts: with fit "none" a picture is taken as is, as
// --fit none takes it. An empty background word leaves the fit's own; a
// crop of no width is the whole picture. Raises Exception for a word the
// tables do not hold; the rules between settings are CheckRequest's.
BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord, const char* backgroundWord, const PictureArea& crop);

// The request for the file those settings make from the picture file
// `picture` (none: the sample frame): the target's file, named beside the
// picture as the command line writes it.
BorderRequest RequestFor(const BorderSettings& settings, const std::optional<std::string>& picture = std::nullopt);

// Raises ERefused for the first rule the request for `settings` breaks.
void CheckRequest(const BorderSettings& settings);

}  // namespace tamarell::web
