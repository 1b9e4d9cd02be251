// What the web edition's calls give the page as JSON (nlohmann-json): the
// core's lists, where files go on a card, what the page copies of a card
// and what the core found and wrote there. Each field is described where
// the call that gives it is (WebEdition.cpp).
#pragma once

#include "card/CardSettings.h"
#include "files/FileRoutines.h"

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
// A write on the copied card: its report's lines and the files written.
std::string CardWriteJson(const std::vector<std::string>& lines, const std::vector<std::string>& written);

}  // namespace tamarell::web
