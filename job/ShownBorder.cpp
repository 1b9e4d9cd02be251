/*
 * Renders a picture once, so that the preview and the file come from the same frames.
 */
#include "job/ShownBorder.h"

#include <string>

namespace tamarell {

ShownBorder MakeShownBorder(const TPicture& picture, const BorderSettings& settings)
{
    ShownBorder border;
    border.made = RenderBorder(picture, settings);
    border.target = settings.target;
    if (border.target) {
        border.loaderBorder = BorderForLoader(*border.target, border.made);
        border.shown = ShownFrames(*border.loaderBorder);
    } else {
        border.shown = border.made.frames;
    }
    return border;
}

BorderFile ShownBorderFile(const ShownBorder& border, std::span<const std::uint8_t> templateImage,
                           std::span<const std::uint8_t> loader)
{
    // Only the cartridge's file uses the template and loader bytes; a loader's file ignores them.
    if (!border.target)
        return MakeBorderFile(BorderTargets().front(), border.made, templateImage, loader);
    // MakeShownBorder sets loaderBorder whenever it sets target, which this dereference relies on.
    return {border.target->encode(*border.loaderBorder), std::string(border.target->defaultFile)};
}

}  // namespace tamarell
