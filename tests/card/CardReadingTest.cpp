#include "card/CardSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tamarell {
namespace {

// A front-end that copies a card (the web page) copies the files of the
// settings folders that IsGameSettingsFileName takes: a game's own
// settings file must be one of them, in a folder WhatCardReadersRead names.
TEST(WhatCardReadersRead, NamesTheFolderAndTheFilesOfAGamesOwnSettings)
{
    const CardReading reading = WhatCardReadersRead();
    const std::filesystem::path file = GbaRunner3GameSettingsFile({"BPEE", 0}).value();
    const std::string folder = file.parent_path().generic_string();
    EXPECT_NE(std::find(reading.settingsFolders.begin(), reading.settingsFolders.end(), folder),
              reading.settingsFolders.end())
        << folder;
    EXPECT_NE(std::find(reading.listedFolders.begin(), reading.listedFolders.end(), folder),
              reading.listedFolders.end())
        << folder;
    EXPECT_TRUE(IsGameSettingsFileName(file.filename().string()));
    EXPECT_TRUE(IsGameSettingsFileName("bpee00.JSON"));
    EXPECT_FALSE(IsGameSettingsFileName("BPEE00.json.bak"));
    EXPECT_FALSE(IsGameSettingsFileName("notes.txt"));
    EXPECT_FALSE(IsGameSettingsFileName("json"));
}

}  // namespace
}  // namespace tamarell
