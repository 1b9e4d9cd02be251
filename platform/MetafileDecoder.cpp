#include "platform/MetafileDecoder.h"

#include "platform/metafile/EmfReader.h"
#include "platform/metafile/WmfReader.h"

namespace tamarell {

// The readers, the player and the limits live in platform/metafile/.
std::unique_ptr<TMetafile> DecodeMetafile(std::span<const std::uint8_t> file)
{
    return metafile::IsEnhanced(file) ? metafile::DecodeEnhanced(file) : metafile::DecodeOld(file);
}

}  // namespace tamarell
