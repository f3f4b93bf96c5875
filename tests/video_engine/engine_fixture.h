// Fixture of the engine-object tests: a real engine (shared data, channel,
// input and render managers, process thread) built through
// VideoEngine::Create with the coding-module, processing and network
// adaptation fakes installed, its interfaces taken, and a capturing trace.
#ifndef DODADA_TESTS_VIDEO_ENGINE_ENGINE_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "channel_fixture.h"
#include "common/fake_video_encoder_coding.h"
#include "fake_encoder_processing.h"
#include "trace_capture.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/core/vie_impl.h"

namespace vme_test {

// Installs the fakes the engine's channels and encoders are built with, and
// sets the net-adapt mode for the engines made while it lives.
class EngineEnvironment {
public:
    explicit EngineEnvironment(int32_t netAdaptMode) : savedMode_(VmeVNetAdaptMode().exchange(netAdaptMode))
    {
        vme_engine::SetEncoderCodingFactory(FakeEncoderCodingRegistry::Create);
        vme_engine::SetEncoderProcessingFactoryForTest(FakeEncoderProcessing::Create);
    }
    ~EngineEnvironment()
    {
        vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
        vme_engine::SetEncoderCodingFactory(nullptr);
        VmeVNetAdaptMode().store(savedMode_);
    }
    EngineEnvironment(const EngineEnvironment &) = delete;
    EngineEnvironment &operator=(const EngineEnvironment &) = delete;

    ChannelEnvironment channels;

private:
    const int32_t savedMode_;
};

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(int32_t netAdaptMode = 0) : env_(netAdaptMode) {}

    void SetUp() override
    {
        engine_ = vme_engine::VideoEngine::Create();
        ASSERT_NE(engine_, nullptr);
        base_ = vme_engine::ViEBase::GetInterface(engine_);
        codec_ = vme_engine::ViECodec::GetInterface(engine_);
        rtp_ = vme_engine::ViERTP_RTCP::GetInterface(engine_);
        ASSERT_NE(base_, nullptr);
    }
    void TearDown() override
    {
        if (engine_ == nullptr) {
            return;
        }
        EXPECT_EQ(base_->Release(), 0);
        EXPECT_EQ(codec_->Release(), 0);
        EXPECT_EQ(rtp_->Release(), 0);
        EXPECT_TRUE(vme_engine::VideoEngine::Delete(engine_));
    }

    vme_engine::VideoEngineImpl &Impl() { return static_cast<vme_engine::VideoEngineImpl &>(*engine_); }
    vme_engine::ViEBaseImpl &Base() { return Impl(); }
    vme_engine::ViECodecImpl &Codec() { return Impl(); }
    vme_engine::ViESharedData &Shared() { return Impl(); }

    int32_t Encoder(int32_t dataType = 0)
    {
        int32_t id = -1;
        EXPECT_EQ(base_->CreateChannel(id, dataType), 0);
        return id;
    }
    int32_t Decoder(int32_t dataType = 0)
    {
        int32_t id = -1;
        EXPECT_EQ(Base().CreateDecChannel(id, dataType), 0);
        return id;
    }
    int32_t Derived(int32_t original)
    {
        int32_t id = -1;
        EXPECT_EQ(Base().CreateChannel(id, vme_engine::ViEOriginalChannel{original}), 0);
        return id;
    }
    vme_engine::ViEEncoder *EncoderOf(int32_t channel)
    {
        vme_engine::ViEChannelManagerReadScope scope(*Shared().channel_manager());
        return scope.Encoder(channel);
    }
    vme_engine::ViEChannel *ChannelOf(int32_t channel)
    {
        vme_engine::ViEChannelManagerReadScope scope(*Shared().channel_manager());
        return scope.Channel(channel);
    }
    FakeEncoderCodingModule *CodingOf(int32_t channel)
    {
        return FakeEncoderCodingRegistry::Find(vme_engine::ViEId(Shared().InstanceId(), channel));
    }
    // Trace lines holding text, counted as the writer thread delivered them
    // (errors are also delivered at once), after every queued line arrived.
    size_t Lines(const std::string &text)
    {
        EXPECT_TRUE(trace_.Flush());
        size_t count = 0;
        for (const CapturedLine &line : trace_.Matching(text)) {
            count += line.queued == 1 ? 1 : 0;
        }
        return count;
    }
    // The encoders' pause and restart lines (function and text).
    size_t Pauses() { return Lines("::Pause>Pause"); }
    size_t Restarts() { return Lines("::Restart>Restart"); }

    TraceCapture trace_;
    EngineEnvironment env_;
    vme_engine::VideoEngine *engine_ = nullptr;
    vme_engine::ViEBase *base_ = nullptr;
    vme_engine::ViECodec *codec_ = nullptr;
    vme_engine::ViERTP_RTCP *rtp_ = nullptr;
};

// A codec record of an engine type, its payload name and a size.
inline vme_engine::VideoCodec CodecRecord(int32_t type, const char *name, uint16_t width, uint16_t height)
{
    vme_engine::VideoCodec codec{};
    codec.codecType = static_cast<vme_engine::VideoCodecType>(type);
    strncpy(codec.plName, name, sizeof(codec.plName) - 1);
    codec.plType = 96;
    codec.width = width;
    codec.height = height;
    codec.maxFramerate = 15;
    codec.startBitrate = 300;
    codec.maxBitrate = 800;
    codec.minBitrate = 100;
    return codec;
}

}  // namespace vme_test

#endif
