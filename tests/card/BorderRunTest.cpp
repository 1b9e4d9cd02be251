// The one run of a request, as a front-end sees it: a report of what became
// of each loader, and refusals as rules with their fields, never words.
#include "card/BorderRun.h"

#include "raster/Resample.h"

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

// A crop framed on the 3DS top screen, written on a card whose first loader
// is a DS one: open_agb_firm's border is that crop's, as on a card of its
// own, not the crop taken to the DS's shape and back (which rounds this one
// a pixel to the right), and TWiLight Menu++'s is the crop in its own shape.
TEST(BorderRun, ACropFramedOnOneScreenIsThatScreensLoadersAsItIs)
{
    test::TempFolder folder;
    TPicture picture;
    picture.LoadFromBytes("bmp", tools::MakeBmp24(800, 600, [](int x, int y) { return RGB(x % 251, y % 241, (x ^ y) & 0xFF); }));
    const PictureArea crop{100, 80, 534, 320};
    const auto run = [&](const std::filesystem::path& card, std::vector<std::string_view> loaders,
                         std::optional<PictureArea> framed, const Screen* on) {
        for (const std::string_view loader : loaders) {
            WriteText(card / (loader == "twilight" ? "_nds/TWiLightMenu/settings.ini" : "3ds/open_agb_firm/config.ini"),
                      loader == "twilight" ? "" : "[video]\nscaler=none\n");
        }
        BorderRequest request;
        request.settings.sdRoot = card;
        request.settings.fit = FitMode::Cover;
        request.settings.crop = framed;
        request.cropScreen = on;
        request.picture = &picture;
        return RunBorderRequest(request);
    };
    const BorderReport both = run("both", {"twilight", "open_agb_firm"}, crop, &kTopScreen3ds);
    ASSERT_EQ(both.loaders.size(), 2u);
    EXPECT_EQ(both.loaders[0].target, FindLoaderTarget("twilight"));
    run("3ds", {"open_agb_firm"}, crop, nullptr);
    run("ds", {"twilight"}, CropForScreen(crop, kTopScreen3ds, kDsScreen, 800, 600), nullptr);
    EXPECT_EQ(test::ReadFile("both/3ds/open_agb_firm/border.bgr"), test::ReadFile("3ds/3ds/open_agb_firm/border.bgr"));
    EXPECT_EQ(test::ReadFile("both/_nds/TWiLightMenu/gbaborders/default.png"),
              test::ReadFile("ds/_nds/TWiLightMenu/gbaborders/default.png"));
    EXPECT_NE(CropForScreen(CropForScreen(crop, kTopScreen3ds, kDsScreen, 800, 600), kDsScreen, kTopScreen3ds, 800, 600),
              crop)
        << "a crop that the way there and back would move";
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
