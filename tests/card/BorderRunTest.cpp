// The one run of a request, as a front-end sees it: a report of what became
// of each loader, and refusals as rules with their fields, never words.
#include "card/BorderRun.h"

#include "targets/GameCode.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tamarell {
namespace {

void WriteText(const std::filesystem::path& file, std::string_view text) { test::WriteFileAndFolders(file, text); }

TPicture Held()
{
    TPicture picture;
    picture.LoadFromBytes("bmp", tools::MakeBmp24(64, 48, [](int x, int y) { return RGB(x * 4, y * 5, 90); }));
    return picture;
}

TEST(BorderRun, TheReportSaysHowEachLoaderWasFoundWhatItWroteAndWhetherItShowsIt)
{
    test::TempFolder folder;
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    // An older border (a PNG file, as far as its signature goes) to replace.
    static constexpr char kOlderBytes[] = "\x89PNG\r\n\x1a\n, an older border";
    constexpr std::string_view kOlder(kOlderBytes, sizeof kOlderBytes - 1);
    WriteText("card/_nds/TWiLightMenu/gbaborders/default.png", kOlder);
    WriteText("card/_gba/gbarunner2.ini", "[emulation]\nframe=false\n");
    const TPicture picture = Held();
    BorderRequest request;
    request.settings.sdRoot = "card";
    request.settings.fit = FitMode::Contain;
    request.picture = &picture;
    std::vector<const LoaderTarget*> done;
    RunProgress progress;
    progress.loaderDone = [&](const LoaderOutcome& loader) { done.push_back(loader.target); };

    const BorderReport report = RunBorderRequest(request, progress);
    EXPECT_EQ(report.destination, Destination::Card);
    ASSERT_EQ(report.loaders.size(), 2u);
    const LoaderOutcome& twilight = report.loaders[0];
    const LoaderOutcome& gbarunner2 = report.loaders[1];
    EXPECT_EQ(twilight.target, FindLoaderTarget("twilight"));
    EXPECT_EQ(twilight.foundBy, "_nds/TWiLightMenu/");
    EXPECT_EQ(twilight.files, (std::vector<WrittenFile>{{"card/_nds/TWiLightMenu/gbaborders/default.png", true}}));
    EXPECT_EQ(twilight.turnedOff, std::nullopt);
    EXPECT_EQ(gbarunner2.foundBy, "_gba/gbarunner2.ini");
    EXPECT_EQ(gbarunner2.files, (std::vector<WrittenFile>{{"card/_gba/frames/default.bin", false}}));
    EXPECT_EQ(gbarunner2.turnedOff, BorderTurnedOff("card", *FindLoaderTarget("gbarunner2")));
    EXPECT_TRUE(gbarunner2.turnedOff) << "frame=false keeps GBARunner2's border from showing";
    EXPECT_EQ(report.written.size(), 2u);
    EXPECT_EQ(done, (std::vector<const LoaderTarget*>{twilight.target, gbarunner2.target}));
    EXPECT_NE(test::ReadFile("card/_nds/TWiLightMenu/gbaborders/default.png"), Bytes(kOlder.begin(), kOlder.end()));

    // Named, with games: a loader that keeps no border per game is said to.
    Bytes rom(0xC0, 0);
    std::copy_n("BPEE", 4, rom.begin() + kGameCodeOffset);
    test::WriteFile("card/Game.gba", rom);
    request.loaders = {FindLoaderTarget("gbarunner2")};
    request.settings.games = {"card/Game.gba"};
    const BorderReport perGame = RunBorderRequest(request);
    ASSERT_EQ(perGame.loaders.size(), 1u);
    EXPECT_EQ(perGame.loaders[0].foundBy, std::nullopt) << "named, not found";
    EXPECT_EQ(perGame.loaders[0].files, (std::vector<WrittenFile>{{"card/_gba/frames/BPEE.bin", false}}));
    EXPECT_TRUE(perGame.loaders[0].turnedOff);
}

TEST(BorderRun, RefusalsAreRulesWithTheirFields)
{
    test::TempFolder folder;
    std::filesystem::create_directories("card");
    const TPicture picture = Held();
    BorderRequest request;
    request.settings.sdRoot = "card";
    request.picture = &picture;
    std::optional<Refusal> refused;
    try {
        RunBorderRequest(request);
    } catch (const ERefused& error) {
        refused = error.refusal();
    }
    EXPECT_EQ(refused, (Refusal{RefusalRule::NoLoaderOnCard, nullptr, WhatLoadersLeave(), "card"}));

    // A rule the request breaks is raised before anything is looked at.
    request.settings.frames = 2;
    refused.reset();
    try {
        RunBorderRequest(request);
    } catch (const ERefused& error) {
        refused = error.refusal();
    }
    EXPECT_EQ(refused, Refusal{RefusalRule::TwoFramesForLoader});
    EXPECT_EQ(test::FilesUnder("."), std::vector<std::string>{});
}

}  // namespace
}  // namespace tamarell
