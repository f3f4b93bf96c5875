// Test helper for the Linux devices: an initialised engine whose device
// frame exchange is recorded (captured frames kept, a known ramp served to
// render), the device setting in a temporary folder, WAV files written and
// read byte by byte, and a bounded wait on a condition.
#ifndef DODADA_TESTS_AUDIO_ENGINE_LINUXDEV_FIXTURE_H
#define DODADA_TESTS_AUDIO_ENGINE_LINUXDEV_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_linuxdev_config.h"
#include "audio_engine/vme_ops.h"
#include "vme_test_env.h"

namespace linuxdev_test {

// Waits up to 10 s for cond, checking every millisecond.
inline bool WaitFor(const std::function<bool()> &cond)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class EngineFrames {
public:
    static EngineFrames *current;

    static int16_t ServedSample(size_t i) { return static_cast<int16_t>((i * 13) % 20000 - 10000); }

    size_t CapturedSamples()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return captured_.size();
    }
    size_t Served()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return served_;
    }
    std::vector<int16_t> Captured()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return captured_;
    }
    int32_t FrameBytes()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return frameBytes_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        captured_.clear();
    }

    static uint32_t Put(const VME_AUDIO_FRAME_STRU *frame)
    {
        EngineFrames &self = *current;
        std::lock_guard<std::mutex> guard(self.lock_);
        const auto *data = static_cast<const int16_t *>(frame->pData);
        self.captured_.insert(self.captured_.end(), data, data + frame->iBytes / 2);
        self.frameBytes_ = frame->iBytes;
        return 0;
    }
    static uint32_t Get(VME_AUDIO_FRAME_STRU *frame)
    {
        EngineFrames &self = *current;
        std::lock_guard<std::mutex> guard(self.lock_);
        auto *data = static_cast<int16_t *>(frame->pData);
        for (int32_t i = 0; i < frame->iBytes / 2; ++i) {
            data[i] = ServedSample(self.served_++);
        }
        return 0;
    }

private:
    std::mutex lock_;
    std::vector<int16_t> captured_;
    size_t served_ = 0;
    int32_t frameBytes_ = 0;
};
inline EngineFrames *EngineFrames::current = nullptr;

inline bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        fwrite(b, 1, 2, f);
    };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    fwrite("RIFF", 1, 4, f);
    u32(bytes + 36 + 12);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    fwrite("LIST", 1, 4, f);  // a chunk the reader must skip
    u32(4);
    fwrite("INFO", 1, 4, f);
    fwrite("data", 1, 4, f);
    u32(bytes);
    for (int16_t s : samples) {
        u16(static_cast<uint16_t>(s));
    }
    return fclose(f) == 0;
}

// Samples of a 16-bit mono WAV written by the device (44-byte header);
// checks that both size fields match the file.
inline std::vector<int16_t> ReadWav(const std::string &path, int *rate)
{
    std::vector<int16_t> out;
    std::vector<uint8_t> all = dodada_test::ReadFileBytes(path);
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(all[at] | (all[at + 1] << 8) | (all[at + 2] << 16) |
                                     (static_cast<uint32_t>(all[at + 3]) << 24));
    };
    if (all.size() < 44 || memcmp(all.data(), "RIFF", 4) != 0 || memcmp(all.data() + 36, "data", 4) != 0) {
        ADD_FAILURE() << "not a device WAV";
        return out;
    }
    EXPECT_EQ(le32(4), all.size() - 8) << "RIFF size";
    EXPECT_EQ(le32(40), all.size() - 44) << "data size";
    *rate = static_cast<int>(le32(24));
    for (size_t i = 44; i + 1 < all.size(); i += 2) {
        out.push_back(static_cast<int16_t>(all[i] | (all[i + 1] << 8)));
    }
    return out;
}

// An initialised engine with recorded frame exchange and a device setting
// of its own; everything is shut down and put back at the end.
class LinuxDevice {
public:
    LinuxDevice() : dir_("linuxdev")
    {
        EngineFrames::current = &frames;
        VME_ENGINE_OPS_STRU ops {};
        ops.pfnRunPutFrame = EngineFrames::Put;
        ops.pfnRunGetFrame = EngineFrames::Get;
        VME_Ops_Set(&ops);
        VME_INIT_PARAMS_STRU params {};
        EXPECT_EQ(VME_Init(&params), 0);
        // The engine start opened the device of the default setting; each
        // test opens it again with a setting of its own.
        VME_AudDev_Shutdown();
    }
    ~LinuxDevice()
    {
        VME_AudDev_Shutdown();
        (void)VME_LinuxDev_SetConfig(nullptr);
        (void)VME_Terminate();
        VME_Ops_Set(nullptr);
        EngineFrames::current = nullptr;
    }
    LinuxDevice(const LinuxDevice &) = delete;
    LinuxDevice &operator=(const LinuxDevice &) = delete;

    std::string Path(const std::string &name) const { return dir_.Join(name); }

    VME_LINUXDEV_CONFIG_STRU WavConfig(int32_t rate, int32_t buffer, bool realTime) const
    {
        VME_LINUXDEV_CONFIG_STRU config {};
        VME_LinuxDev_DefaultConfig(&config);
        config.iRate = rate;
        config.iBufferSamples = buffer;
        config.iRealTime = realTime ? 1 : 0;
        (void)snprintf(config.szInput, sizeof(config.szInput), "%s", Path("in.wav").c_str());
        (void)snprintf(config.szOutput, sizeof(config.szOutput), "%s", Path("out.wav").c_str());
        return config;
    }

    // Device layer initialised with a full-duplex stream.
    uint32_t Init(const VME_LINUXDEV_CONFIG_STRU &config)
    {
        if (VME_LinuxDev_SetConfig(&config) != 0) {
            return 1;
        }
        uint32_t ret = VME_AudDev_System_Init(3);
        return ret != 0 ? ret : VME_AudDev_CreateStream(3, VME_AudDev_SetDefaultCaps(1, 3));
    }
    uint32_t Start(const VME_LINUXDEV_CONFIG_STRU &config)
    {
        uint32_t ret = Init(config);
        ret = ret != 0 ? ret : VME_AudDev_StartCapture();
        return ret != 0 ? ret : VME_AudDev_StartOutputStream();
    }
    void Stop()
    {
        (void)VME_AudDev_StopCapture();
        (void)VME_AudDev_StopOutputStream();
    }

    EngineFrames frames;

private:
    vme_test::LogFolder log_;
    dodada_test::TempDir dir_;
};

}  // namespace linuxdev_test

#endif
