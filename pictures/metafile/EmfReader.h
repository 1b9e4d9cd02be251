// Enhanced metafiles (.emf): the header and the records, played into shapes.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell::metafile {

// Whether the file starts with an enhanced metafile's header record.
bool IsEnhanced(std::span<const std::uint8_t> file);

// The contract is DecodeMetafile's (pictures/MetafileDecoder.h).
std::unique_ptr<TMetafile> DecodeEnhanced(std::span<const std::uint8_t> file);

}  // namespace tamarell::metafile
