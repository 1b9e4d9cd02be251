#include "pictures/MetafileDecoder.h"

#include "pictures/metafile/EmfReader.h"
#include "pictures/metafile/WmfReader.h"

namespace tamarell {

// The readers, the player and the limits live in pictures/metafile/.
std::unique_ptr<TMetafile> DecodeMetafile(std::span<const std::uint8_t> file)
{
    return metafile::IsEnhanced(file) ? metafile::DecodeEnhanced(file) : metafile::DecodeOld(file);
}

}  // namespace tamarell
