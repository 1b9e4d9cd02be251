#include "job/ShownBorder.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarell {
namespace {

// A picture of many colours, so that a palette target must choose 256 of
// them and a palette chosen twice could differ.
TPicture ManyColours()
{
    return test::BitmapImage(300, 200, [](int x, int y) { return RGB(x * 255 / 299, y * 255 / 199, (x * y) % 256); })
        .Picture;
}

// What the page shows is the file it then makes: for every target the
// file is MakeBorderFile's from the same frames, and what the DS shows is
// what the loader shows of that file.
TEST(ShownBorder, IsTheFileMakeBorderFileMakesAndShowsWhatItHolds)
{
    const TPicture picture = ManyColours();
    for (const BorderTarget& target : BorderTargets()) {
        for (const int frames : {1, 2}) {
            BorderSettings settings;
            settings.target = target.loader;
            settings.fit = FitMode::Cover;
            settings.dither = frames == 1 ? DitherChoices().back().value : DitherMode::None;
            settings.frames = frames;
            if (SettingsProblem(settings))
                continue;
            SCOPED_TRACE(std::string(target.word) + ", " + std::to_string(frames) + " frames");
            const ShownBorder shown = MakeShownBorder(picture, settings);
            EXPECT_EQ(shown.target, target.loader);
            const BorderFile file = ShownBorderFile(shown, test::TwoFrameTemplate(), test::kFixtureLoader);
            const BorderFile expected =
                MakeBorderFile(target, RenderBorder(picture, settings), test::TwoFrameTemplate(), test::kFixtureLoader);
            EXPECT_EQ(file.name, expected.name);
            EXPECT_TRUE(file.bytes == expected.bytes);
            if (target.loader)
                EXPECT_EQ(shown.shown, ShownFrames(BorderForLoader(*target.loader, shown.made)));
            else
                EXPECT_EQ(shown.shown, shown.made.frames);
        }
    }
}

}  // namespace
}  // namespace tamarell
