// Old metafiles (.wmf), with or without the placeable header, played into
// shapes.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell::metafile {

// The contract is DecodeMetafile's (pictures/MetafileDecoder.h).
std::unique_ptr<TMetafile> DecodeOld(std::span<const std::uint8_t> file);

}  // namespace tamarell::metafile
