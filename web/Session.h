// The web edition's one session, which the page's calls (WebEdition.cpp)
// share: the file the page gave last and what the browser made of it, the
// picture, the settings of the last render and what it made, the last file
// made and the last report, and the last failure's message.
#pragma once

#include "files/FileRoutines.h"
#include "job/BorderJob.h"
#include "job/ShownBorder.h"
#include "pictures/Picture.h"
#include "pictures/browser/BrowserCodecs.h"
#include "raster/Overview.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tamarell::web {

// The longest side of the picture's overview: enough for the page to draw
// the framing from while the picture is dragged, small enough to redraw at
// once.
inline constexpr int kOverviewSide = 1024;

// A picture made ready for the console: the border Create makes the file
// of, the preview of what the target's screen shows and the fitted picture
// before its colours were cut to the screen's, each RGBA, the screen's size.
struct Rendered {
    ShownBorder border;
    const Screen* screen = &kDsScreen;
    std::vector<std::uint8_t> preview;
    std::vector<std::uint8_t> shown;   // the preview, the game's area unmarked
    std::vector<std::uint8_t> fitted;
};

struct Session {
    // The file the page gave last, and what the browser made of its parts.
    Bytes file;
    BrowserPictures browser;
    TPicture picture;
    BorderSettings settings;
    Rendered rendered;
    Rendered sketch;  // of the file being loaded, from the browser's smaller pixels
    RgbaPicture overview;
    Bytes result;
    std::string resultName;
    std::string report;
    bool checkedCartridge = false;  // the last file checked is a GBA cartridge image
    std::string message;
    // The last failure's rule and fields when the core refused (RefusalJson),
    // else "null".
    std::string refusal = "null";
};

Session& CurrentSession();

// Runs `work`: 0 when it worked; 1 when it failed, its message then in the
// session (the text tamarell-cli prints), and for a refusal its rule and
// fields, which the page words; nothing else changed.
// A call about a file names it (`file`) where running out of memory stops
// it; the core's own failures name the file already.
int Guarded(const std::function<void()>& work, const char* file = nullptr);

// The file the page gave is read once: dropped after its load or check.
void DropFile();

// The frames and previews of `picture` made for `settings`.
Rendered Render(const TPicture& picture, const BorderSettings& settings);

// The file given, loaded as a picture with the browser's pixels for its
// parts, as the command line loads one (its kind told by its bytes), and
// rendered for `settings`, with the fit and the dither the core gives a
// picture of its size (DefaultFit, DefaultDither) unless `fitChosen` and
// `ditherChosen`. Raises ERefused, before the picture is loaded, for
// settings the request's rules refuse.
struct LoadedFile {
    TPicture picture;
    BorderSettings settings;
    Rendered rendered;
};
LoadedFile LoadFile(const std::string& name, const BorderSettings& settings, bool fitChosen, bool ditherChosen);

}  // namespace tamarell::web
