// A GBA in mGBA (libmgba), started the way an emulator starts a cartridge:
// no BIOS, execution from 0x08000000, no user configuration read.
#pragma once

#include "files/FileRoutines.h"

#include <cstdint>
#include <memory>
#include <vector>

struct mCore;

namespace tamarell::test {

class GbaEmulator {
public:
    // Loads `cartridge` (copied) and resets. Raises std::runtime_error when
    // mGBA refuses it.
    explicit GbaEmulator(const Bytes& cartridge);
    ~GbaEmulator();
    GbaEmulator(const GbaEmulator&) = delete;
    GbaEmulator& operator=(const GbaEmulator&) = delete;

    void RunFrames(int frames);
    // The last frame, 240 x 160, as 15-bit colour words (red in bits 0-4).
    std::vector<std::uint16_t> Frame() const;
    std::uint16_t Read16(std::uint32_t address) const;

private:
    Bytes cartridge_;
    std::vector<std::uint32_t> buffer_;
    mCore* core_ = nullptr;
};

}  // namespace tamarell::test
