#include "tests/console/GbaEmulator.h"

// mGBA's flags must come first: without them struct mCore has another layout.
#include <mgba/flags.h>

#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba-util/vfs.h>

#include <cstdarg>
#include <stdexcept>

namespace tamarell::test {
namespace {

constexpr unsigned kWidth = 240;
constexpr unsigned kHeight = 160;

// mGBA logs to standard output unless given a logger of its own.
void DiscardLog(mLogger*, int, mLogLevel, const char*, va_list) {}
mLogger quietLogger{DiscardLog, nullptr};

}  // namespace

GbaEmulator::GbaEmulator(const Bytes& cartridge) : cartridge_(cartridge), buffer_(kWidth * kHeight)
{
    mLogSetDefaultLogger(&quietLogger);
    core_ = mCoreCreate(mPLATFORM_GBA);
    if (!core_ || !core_->init(core_))
        throw std::runtime_error("mGBA: cannot create a GBA core");
    mCoreInitConfig(core_, nullptr);
    mCoreConfigSetDefaultIntValue(&core_->config, "skipBios", 1);
    mCoreConfigSetDefaultIntValue(&core_->config, "useBios", 0);
    // Never mCoreLoadConfig: that reads the user's own configuration.
    mCoreLoadForeignConfig(core_, &core_->config);

    unsigned width = 0;
    unsigned height = 0;
    core_->desiredVideoDimensions(core_, &width, &height);
    if (width != kWidth || height != kHeight)
        throw std::runtime_error("mGBA: unexpected screen size");
    core_->setVideoBuffer(core_, reinterpret_cast<color_t*>(buffer_.data()), kWidth);

    VFile* file = VFileFromConstMemory(cartridge_.data(), cartridge_.size());
    if (!file || !core_->loadROM(core_, file))
        throw std::runtime_error("mGBA refuses the cartridge image");
    core_->reset(core_);
}

GbaEmulator::~GbaEmulator()
{
    if (!core_)
        return;
    mCoreConfigDeinit(&core_->config);
    core_->deinit(core_);
}

void GbaEmulator::RunFrames(int frames)
{
    for (int i = 0; i < frames; ++i)
        core_->runFrame(core_);
}

std::vector<std::uint16_t> GbaEmulator::Frame() const
{
    // mGBA delivers red in bits 0-7, green 8-15, blue 16-23, each a 5-bit
    // value widened; the top byte is not part of the colour.
    std::vector<std::uint16_t> frame(buffer_.size());
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
        const std::uint32_t pixel = buffer_[i] & 0x00FFFFFF;
        const unsigned red = (pixel & 0xFF) >> 3;
        const unsigned green = ((pixel >> 8) & 0xFF) >> 3;
        const unsigned blue = ((pixel >> 16) & 0xFF) >> 3;
        frame[i] = static_cast<std::uint16_t>(blue << 10 | green << 5 | red);
    }
    return frame;
}

std::uint16_t GbaEmulator::Read16(std::uint32_t address) const
{
    return static_cast<std::uint16_t>(core_->busRead16(core_, address));
}

}  // namespace tamarell::test
