// The engine object and its base interface over real managers, channels
// and encoders (the coding-module and network adaptation fakes below them):
// instance ids, reference counts and deletion, the channel manager the
// net-adapt mode picks, the process thread's life, and the base operations'
// error codes, send start and restart, receive start, padding update and the
// capture link of a deleted channel's encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "common/process_threads.h"
#include "video_engine/core/vie_netate_channel_manager.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

using vme_engine::VideoEngine;
using vme_engine::ViEBase;
using vme_engine::ViEId;
using vme_engine::ViESharedData;

// Casting to a reference makes a failed cast throw std::bad_cast, so an engine not built on
// ViESharedData ends the test instead of passing on a null pointer. The pointer is dereferenced
// unchecked, which is why the tests assert that Create gave an engine before they call this.
int32_t InstanceOf(VideoEngine *engine)
{
    return dynamic_cast<ViESharedData &>(*engine).InstanceId();
}

// An application transport that takes every packet.
class SinkTransport : public vme_engine::Transport {
public:
    // Answering with the full length is the success answer: the channel sees every byte as taken,
    // though nothing leaves the process.
    int SendPacket(int, const void *, int length) override { return length; }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int, const void *, int length) override { return length; }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }
};

TEST(VideoEngineObjectTest, InstanceIdsCountUpAndDeleteWaitsForHeldInterfaces)
{
    // Declared before the environment and therefore destroyed after it, so the capture is still in
    // place while the environment is torn down.
    vme_test::TraceCapture trace;
    vme_test::EngineEnvironment env(0);
    VideoEngine *first = VideoEngine::Create();
    ASSERT_NE(first, nullptr);
    const int32_t firstId = InstanceOf(first);
    EXPECT_EQ(firstId, ViESharedData::LastInstanceId());

    ViEBase *base = ViEBase::GetInterface(first);
    ASSERT_NE(base, nullptr);
    // Delete takes the caller's pointer by reference. While the base interface is held it refuses
    // and leaves the pointer as it was; once it succeeds it sets the pointer to null, as checked
    // further down.
    EXPECT_FALSE(VideoEngine::Delete(first));
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(trace.Matching("ViEBase ref count: 1").empty());
    // Release answers with the references left. Reaching 0 here is what lets the second Delete
    // succeed.
    EXPECT_EQ(base->Release(), 0);
    ASSERT_TRUE(VideoEngine::Delete(first));
    EXPECT_EQ(first, nullptr);

    // Ids are never reused: the next engine takes the following one.
    VideoEngine *second = VideoEngine::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(InstanceOf(second), firstId + 1);
    // The instance id fills the upper 16 bits. Without a channel the lower 16 are all ones: 2 <<
    // 16 is 0x20000, plus 0xFFFF gives 0x2FFFF.
    EXPECT_EQ(ViEId(2), 0x2FFFF);
    EXPECT_EQ(ViEId(InstanceOf(second), 5), ((firstId + 1) << 16) + 5);

    // An over-released interface answers -1 with 12003, stays negative and
    // does not hold the engine.
    vme_engine::ViENetwork *network = vme_engine::ViENetwork::GetInterface(second);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->Release(), 0);
    EXPECT_EQ(network->Release(), -1);
    EXPECT_EQ(second->InterfaceRefCount(vme_engine::kViEInterfaceNetwork), -1);
    // The last error belongs to the engine, not to one interface: the failed Release of the
    // network interface is read back through the base interface. This reference has to go again
    // before the Delete, since a held base interface blocks it.
    base = ViEBase::GetInterface(second);
    EXPECT_EQ(base->LastError(), 12003u);
    EXPECT_EQ(base->Release(), 0);
    // A held file interface does not block either.
    vme_engine::ViEFile *file = vme_engine::ViEFile::GetInterface(second);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(VideoEngine::Delete(second));
    EXPECT_EQ(second, nullptr);
    ASSERT_TRUE(trace.Flush());
    // Two lines, one for each engine, and both say 0: the first engine was gone before the second
    // was made, so the count never passed 1.
    EXPECT_EQ(trace.Matching("instance deleted. Remaining instances: 0").size(), 2u);

    // Null is refused without touching the instance count.
    VideoEngine *none = nullptr;
    EXPECT_FALSE(VideoEngine::Delete(none));
    EXPECT_FALSE(trace.Matching("VideoEngine::Delete - No argument").empty());
    // A check that a line is absent proves something only after the pending trace lines have been
    // flushed.
    ASSERT_TRUE(trace.Flush());
    EXPECT_TRUE(trace.Matching("Remaining instances: -1").empty());
    EXPECT_EQ(ViEBase::GetInterface(nullptr), nullptr);
    EXPECT_EQ(vme_engine::ViECodec::GetInterface(nullptr), nullptr);
}

TEST(VideoEngineObjectTest, NetAdaptModeIsReadOnceAtCreation)
{
    vme_test::TraceCapture trace;
    vme_test::EngineEnvironment env(1);
    VideoEngine *rtpStack = VideoEngine::Create();
    ASSERT_NE(rtpStack, nullptr);
    // The mode is changed between the two Create calls, so one process holds an engine of each
    // kind at the same time.
    VmeVNetAdaptMode().store(0);
    VideoEngine *netate = VideoEngine::Create();
    ASSERT_NE(netate, nullptr);
    // Back to 1 before the managers are looked at. An engine that read the mode again later would
    // now show the RTP-stack manager for the second one too.
    VmeVNetAdaptMode().store(1);
    // The pointer casts below give null for the wrong class, so each check tells the two manager
    // types apart and doesn't merely show that a manager exists.
    auto manager = [](VideoEngine *engine) { return dynamic_cast<ViESharedData &>(*engine).channel_manager(); };
    EXPECT_NE(dynamic_cast<vme_engine::VieVrtpChannelManager *>(manager(rtpStack)), nullptr);
    EXPECT_NE(dynamic_cast<vme_engine::VieNetateChannelManager *>(manager(netate)), nullptr);
    EXPECT_TRUE(VideoEngine::Delete(rtpStack));
    EXPECT_TRUE(VideoEngine::Delete(netate));
}

TEST(VideoEngineObjectTest, ProcessThreadRunsFromCreationToDeletion)
{
    vme_test::TraceCapture trace;
    vme_test::EngineEnvironment env(0);
    // Threads are counted against this baseline, so that others of the same name in the test
    // process don't upset the result.
    const int before = dodada_test::ThreadsNamed("VMEV_MainProc");
    VideoEngine *engine = VideoEngine::Create();
    ASSERT_NE(engine, nullptr);
    // Running before Init, with the device monitor on it.
    EXPECT_EQ(dodada_test::WaitThreadsNamed("VMEV_MainProc", before + 1), before + 1);
    EXPECT_TRUE(trace.Matching("has some wrong").empty());
    ViEBase *base = ViEBase::GetInterface(engine);
    ASSERT_EQ(base->Init(), 0);
    int32_t channel = -1;
    ASSERT_EQ(base->CreateChannel(channel, 0), 0);
    // Only the interface is given back; the channel is left on purpose. A reference still held
    // here would make the Delete below refuse.
    EXPECT_EQ(base->Release(), 0);
    // Deleting the engine deletes the channel that is left and the thread.
    EXPECT_TRUE(VideoEngine::Delete(engine));
    EXPECT_EQ(dodada_test::WaitThreadsNamed("VMEV_MainProc", before), before);
}

class BaseTest : public vme_test::EngineTest {};

TEST_F(BaseTest, InitAndTheLastError)
{
    // An arbitrary start value: a refused CreateChannel must not write to its output argument.
    int32_t channel = 77;
    EXPECT_EQ(base_->CreateChannel(channel, 0), -1);
    EXPECT_EQ(channel, 77);
    EXPECT_EQ(base_->LastError(), 12000u);
    // Reading the last error also clears it, so the first read gives 12000 and the next one 0.
    // Many later checks rely on this, as an old code can't leak into them.
    EXPECT_EQ(base_->LastError(), 0u);
    uint32_t encoders = 9;
    uint32_t decoders = 9;
    EXPECT_EQ(Base().GetChannelNum(encoders, decoders), -1);
    EXPECT_EQ(base_->Init(), 0);
    // A second Init fails and leaves the stored error alone.
    EXPECT_EQ(Base().GetChannelNum(encoders, decoders), 0);
    // Channel 40 doesn't exist, so this stores 12002. The failing Init that follows must leave
    // that code in place for the read after it.
    EXPECT_EQ(base_->DeleteChannel(40), -1);
    EXPECT_EQ(base_->Init(), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
    EXPECT_EQ(Lines("Init called twice"), 1u);
    // Both counters held 9 and were written by the successful call after Init, the refused call
    // before it having failed.
    EXPECT_EQ(encoders, 0u);
    EXPECT_EQ(decoders, 0u);

    Encoder();
    Encoder(2);
    Decoder();
    ASSERT_EQ(Base().GetChannelNum(encoders, decoders), 0);
    // Three channels were made but only one counts as an encoder: the channel of type 2 has none
    // and is counted with the decoders, which gives 1 and 2.
    EXPECT_EQ(encoders, 1u);
    EXPECT_EQ(decoders, 2u);
    // The API's decoder record gets the id in its first field.
    int32_t record[4] = {-5, 1, 2, 3};
    // Ids 0 to 2 are taken by the three channels above, so the new channel gets 3 and overwrites
    // the -5. The rest of the record is only there to give the call an array to write into.
    ASSERT_EQ(base_->CreateDecChannel(record, 0), 0);
    EXPECT_EQ(record[0], 3);
    EXPECT_EQ(base_->DeleteDecChannel(record[0]), 0);
    EXPECT_EQ(base_->DeleteDecChannel(record[0]), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
}

TEST_F(BaseTest, StartSendNeedsAnEncoderUnlessTheChannelCarriesOnlyRtcp)
{
    ASSERT_EQ(base_->Init(), 0);
    SinkTransport transport;
    const int32_t onlyRtcp = Encoder(2);
    EXPECT_EQ(EncoderOf(onlyRtcp), nullptr);
    // Without a transport the channel refuses; with one it starts.
    EXPECT_EQ(base_->StartSend(onlyRtcp, 2), -1);
    EXPECT_EQ(base_->LastError(), 12008u);
    ASSERT_EQ(ChannelOf(onlyRtcp)->RegisterSendTransport(&transport), 0);
    EXPECT_EQ(base_->StartSend(onlyRtcp, 2), 0);
    EXPECT_EQ(base_->StopSend(onlyRtcp), 0);

    // A channel of type 0 without encoder (a decoder channel).
    const int32_t decoder = Decoder();
    // The channel exists, so the missing encoder is reported as 12007; the missing channel 41
    // below gives 12002 instead.
    EXPECT_EQ(base_->StartSend(decoder, 0), -1);
    EXPECT_EQ(base_->LastError(), 12007u);
    EXPECT_EQ(base_->StartSend(41, 0), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
}

TEST_F(BaseTest, StartSendPausesTheEncoderAndRestartsIt)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t channel = Encoder();
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    ASSERT_NE(coding, nullptr);

    // Refused: the encoder is restarted, no key frame is asked for.
    const size_t pauses = Pauses();
    // Pauses and restarts are compared as differences from here, so whatever happened while the
    // channel was set up doesn't count.
    const size_t restarts = Restarts();
    EXPECT_EQ(base_->StartSend(channel, 0), -1);
    EXPECT_EQ(base_->LastError(), 12008u);
    // The pause comes before the channel is asked to start. A refused start must therefore be
    // matched by a restart, or the encoder would stay halted after a mere configuration error.
    EXPECT_EQ(Pauses(), pauses + 1);
    EXPECT_EQ(Restarts(), restarts + 1);
    EXPECT_EQ(coding->With([&] { return coding->keyRequests; }), 0);

    SinkTransport transport;
    ASSERT_EQ(ChannelOf(channel)->RegisterSendTransport(&transport), 0);
    EXPECT_EQ(base_->StartSend(channel, 0), 0);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(Pauses(), pauses + 2);
    EXPECT_EQ(Restarts(), restarts + 2);
    // Only the successful start asks for a key frame, so the total is 1 and not 2. A receiver that
    // joins at this point needs one to begin decoding.
    EXPECT_EQ(coding->With([&] { return coding->keyRequests; }), 1);
    EXPECT_EQ(base_->StopSend(channel), 0);
}

TEST_F(BaseTest, ReceiveStartsOnce)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t decoder = Decoder();
    vme_engine::ViENetwork *network = vme_engine::ViENetwork::GetInterface(engine_);
    // External receive: the channel receives once started.
    ChannelOf(decoder)->SetReceiveType(true);
    EXPECT_EQ(network->Release(), 0);
    EXPECT_EQ(base_->StartReceive(decoder), 0);
    EXPECT_EQ(base_->StartReceive(decoder), -1);
    EXPECT_EQ(base_->LastError(), 12006u);
    EXPECT_EQ(Lines("already receive."), 1u);
    // The socket variant shares the guard of StartReceive: a channel already receiving answers
    // 12006 by either way.
    EXPECT_EQ(base_->StartSocketReceive(decoder), -1);
    EXPECT_EQ(base_->LastError(), 12006u);
    // The refused second start leaves the running decode thread alone.
    EXPECT_EQ(base_->IsDecodeThreadAlive(decoder), 1);
    EXPECT_EQ(base_->StopReceive(decoder), 0);
    // Stopping clears the receiving state, so the same channel can be started again.
    EXPECT_EQ(base_->StartReceive(decoder), 0);
    EXPECT_EQ(base_->StopReceive(decoder), 0);
    EXPECT_EQ(base_->StopReceive(45), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
}

TEST_F(BaseTest, PaddingUpdateIsRefusedByTheNetworkAdaptationManager)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t channel = Encoder();
    EXPECT_EQ(base_->UpdateRtpStreamTypePadding(channel, 2), -1);
    EXPECT_EQ(Lines("update rtp stream type failed"), 1u);
    // The refusal shows only in the return value and the trace; no last error is stored. The
    // encoder isn't switched to keeping its last frame either, as the next check shows.
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_FALSE(EncoderOf(channel)->LastFrameStored());
}

TEST_F(BaseTest, DeletingTheLastChannelOfAnEncoderTakesItOffItsCapture)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t original = Encoder();
    // The derived channel uses the original's encoder instead of getting its own, which the
    // assertion below makes sure of; the rest of the test depends on it.
    const int32_t sharing = Derived(original);
    vme_engine::ViEEncoder *encoder = EncoderOf(original);
    ASSERT_EQ(EncoderOf(sharing), encoder);
    vme_engine::ViEExternalCapture *external = nullptr;
    ASSERT_EQ(Shared().input_manager()->CreateExternalCaptureDevice(external, 0x1001), 0);
    vme_engine::ViEFrameProviderBase *capture = nullptr;
    {
        // The braces end the read scope before channels are deleted. The provider pointer is used
        // after it, which holds because device 0x1001 is destroyed only on the last line.
        vme_engine::ViEInputManagerReadScope scope(*Shared().input_manager());
        capture = scope.FrameProvider(0x1001);
        ASSERT_NE(capture, nullptr);
        ASSERT_EQ(capture->RegisterFrameCallback(original, encoder), 0);
    }
    EXPECT_EQ(base_->DeleteChannel(original), 0);
    // One channel still uses the encoder, so the capture must keep feeding it.
    EXPECT_TRUE(capture->IsFrameCallbackRegistered(encoder));
    EXPECT_EQ(base_->DeleteChannel(sharing), 0);
    // With its last channel the encoder goes too. Had it stayed registered, the capture would
    // deliver frames to a deleted object. The check counts callbacks and so doesn't need the old
    // encoder pointer.
    EXPECT_EQ(capture->NumberOfFrameCallbacks(), 0);
    EXPECT_EQ(base_->DeleteChannel(sharing), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
    // A missing original channel.
    int32_t id = -1;
    // The ViEOriginalChannel argument picks the overload that shares an existing channel's
    // encoder; the original was deleted above, so there is nothing to share.
    EXPECT_EQ(Base().CreateChannel(id, vme_engine::ViEOriginalChannel{original}), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
    EXPECT_EQ(Shared().input_manager()->DestroyCaptureDevice(0x1001), 0);
}

TEST_F(BaseTest, RecordingAndEncoderSwitchesNeedTheirTarget)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();
    EXPECT_EQ(base_->StopRecord(encoder, 1), 0);
    // With 1 as second argument the call needs the channel's encoder, which a decoder channel
    // lacks; with 0, below, the channel alone is enough. A missing encoder and a missing channel
    // both give 12002.
    EXPECT_EQ(base_->StopRecord(decoder, 1), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
    EXPECT_EQ(Lines("channel  encoder("), 1u);
    EXPECT_EQ(base_->StopRecord(decoder, 0), 0);
    EXPECT_EQ(base_->StopRecord(50, 0), -1);
    EXPECT_EQ(base_->LastError(), 12002u);
    // No encoder to crop for: traced, no last error.
    EXPECT_EQ(base_->SetEnable16BitCrop(decoder, 1), -1);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(base_->SetEnable16BitCrop(encoder, 1), 0);
    uint8_t state = 9;
    EXPECT_EQ(base_->SetAppState(2), 0);
    EXPECT_EQ(Base().GetAppState(state), 0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(base_->SetAppState(0), 0);
}

struct TmmbrMessage {
    uint64_t userId;
    int32_t type;
    uint32_t rate;
};
// Global because the relay takes a plain function pointer, which can't carry a test object along.
// The test clears it first.
std::vector<TmmbrMessage> g_tmmbr;

void RecordTmmbr(uint64_t userId, int32_t type, const void *data)
{
    // The data pointer leads to a 32-bit rate. It is copied at once, so nothing depends on the
    // pointer after the callback returns.
    g_tmmbr.push_back({userId, type, *static_cast<const uint32_t *>(data)});
}

TEST(TmmbrRelayTest, TheNetworkSidesRateReachesTheApplicationsCallback)
{
    g_tmmbr.clear();
    vme_engine::ViETmmbrRelays relays;
    // Relay answers with a handle for this channel and direction. Deliver is static and gets
    // nothing but the handle and the rate, so the handle alone must lead to the user id, the
    // direction and the callback.
    const uint64_t sent = relays.Relay(3, true, 77, RecordTmmbr);
    const uint64_t received = relays.Relay(3, false, 78, RecordTmmbr);
    EXPECT_NE(sent, received);
    vme_engine::ViETmmbrRelays::Deliver(sent, 640);
    vme_engine::ViETmmbrRelays::Deliver(received, 320);
    // A new registration retargets the same relay; null silences it.
    EXPECT_EQ(relays.Relay(3, true, 79, RecordTmmbr), sent);
    vme_engine::ViETmmbrRelays::Deliver(sent, 100);
    EXPECT_EQ(relays.Relay(3, true, 80, nullptr), sent);
    vme_engine::ViETmmbrRelays::Deliver(sent, 50);
    // Four rates were delivered but only 640, 320 and 100 recorded: the 50 came after the callback
    // was set to null. The direction decides the type, 409 for the relay made with true and 408
    // for the one made with false.
    ASSERT_EQ(g_tmmbr.size(), 3u);
    EXPECT_EQ(g_tmmbr[0].userId, 77u);
    EXPECT_EQ(g_tmmbr[0].type, 409);
    EXPECT_EQ(g_tmmbr[0].rate, 640u);
    EXPECT_EQ(g_tmmbr[1].userId, 78u);
    EXPECT_EQ(g_tmmbr[1].type, 408);
    EXPECT_EQ(g_tmmbr[1].rate, 320u);
    EXPECT_EQ(g_tmmbr[2].userId, 79u);
    EXPECT_EQ(g_tmmbr[2].rate, 100u);
}

class VrtpBaseTest : public vme_test::EngineTest {
protected:
    // The 1 selects the RTP-stack channel manager, which accepts the padding update that the other
    // manager refuses.
    VrtpBaseTest() : EngineTest(1) {}
};

TEST_F(VrtpBaseTest, PaddingModeTwoStartsLastFrameDelivery)
{
    ASSERT_EQ(vme_engine::ViEConnection::Init(), 0);
    ASSERT_EQ(base_->Init(), 0);
    const int32_t channel = Encoder();
    EXPECT_EQ(base_->UpdateRtpStreamTypePadding(channel, 1), 0);
    EXPECT_EQ(base_->UpdateRtpStreamTypePadding(channel, 2), 0);
    // The thread name has 15 characters, the most Linux keeps for a thread, so the search must use
    // exactly this cut form.
    EXPECT_EQ(dodada_test::WaitThreadsNamed("ViEDeliverLastF", 1), 1);
    EXPECT_EQ(base_->DeleteChannel(channel), 0);
    // Deleting the channel must also end the delivery thread; one left running would work on an
    // encoder that is gone.
    EXPECT_EQ(dodada_test::ThreadsNamedAfterWait("ViEDeliverLastF"), 0);
    EXPECT_EQ(base_->UpdateRtpStreamTypePadding(channel, 2), -1);
}

}  // namespace
