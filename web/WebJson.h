// What the web edition's calls give the page as JSON (nlohmann-json): the
// core's lists, where files go on a card, what the page copies of a card
// and what the core found and wrote there. Each field is described where
// the call that gives it is (WebEdition.cpp).
#pragma once

#include "card/BorderRun.h"
#include "card/CardSettings.h"
#include "files/FileRoutines.h"
#include "job/Refusal.h"
#include "raster/Resample.h"
#include "raster/Screen.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell::web {

std::string ChoicesJson();
std::string CardFilesJson(std::string_view theme);
std::string CardReadingJson();
// The parts of `file` the browser decodes, each [offset, length, width,
// height].
std::string BrowserPartsJson(std::span<const std::uint8_t> file, const std::string& name);
// What is on the copied card.
std::string CardScanJson(const std::vector<LoaderOnCard>& loaders, const std::vector<std::filesystem::path>& roms);
// A run on the copied card: what became of each loader, and the files
// written, below the card's root.
std::string CardWriteJson(const BorderReport& report);

// A refusal's rule, as the word the page's table of refusals is keyed by
// (the rule's name in RefusalRule), and its fields.
std::string RefusalJson(const Refusal& refusal);

// A command line's words, and the part of a picture of `width` x `height`
// each fit shows on `screen` without a crop, by the fit's word.
std::string WordsJson(const std::vector<std::string>& words);
std::string VisiblePartsJson(int width, int height, const Screen& screen);
// A part of a picture: {x, y, width, height}.
std::string AreaJson(const PictureArea& area);

}  // namespace tamarell::web
