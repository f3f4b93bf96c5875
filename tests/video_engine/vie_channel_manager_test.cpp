// The channel manager over the network adaptation engine with the channel,
// encoder and adapter fakes: id allocation and its limit, the channel counts,
// encoders shared with channels made from an original channel, connections,
// failures that leave nothing behind, destruction, the read scopes against
// deletion under several threads, the estimator's settings, and an encoder
// channel made by the manager sending to a decoder channel over 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "common/fake_video_encoder_coding.h"
#include "fake_encoder_processing.h"
#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/core/vie_channel_manager.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/core/vie_netate_channel_manager.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

using vme_engine::NetATESendParam;
using vme_engine::VideoCodec;
using vme_engine::ViEChannel;
using vme_engine::ViEChannelManager;
using vme_engine::ViEChannelManagerReadScope;
using vme_engine::ViEEncoder;
using vme_engine::VieNetateChannelManager;
using vme_engine::ViEOriginalChannel;
using vme_test::FakeNetATEContext;

// The engine's process thread, with the modules registered on it counted;
// registration can be refused.
class RecordingProcessThread : public vme_engine::ProcessThread {
public:
    // The real thread comes from the factory and goes back through DestroyProcessThread in the
    // destructor, so this wrapper owns it. Registrations pass through to it, which keeps its
    // behaviour real while the wrapper keeps its own record of them.
    RecordingProcessThread() : real_(vme_engine::CreateProcessThread()) {}
    ~RecordingProcessThread() override { vme_engine::DestroyProcessThread(real_); }
    int32_t Start() override { return real_->Start(); }
    int32_t Stop() override { return real_->Stop(); }
    int32_t RegisterModule(const vme_engine::Module *module) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The refusal comes before the real thread is asked, so a refused module reaches neither
        // the real thread nor modules_.
        if (module == refused) {
            return -1;
        }
        const int32_t result = real_->RegisterModule(module);
        // A module is recorded when the real thread has accepted it, so Registered() answers for
        // accepted registrations and not for attempts.
        if (result == 0) {
            modules_.insert(module);
        }
        return result;
    }
    int32_t DeRegisterModule(const vme_engine::Module *module) override
    {
        // The lock is held across the real call, so the set and the real thread change together as
        // seen by Registered() and Count(). The erase does not depend on the real result, and
        // erasing a module that was never recorded does nothing.
        std::lock_guard<std::mutex> guard(mutex_);
        modules_.erase(module);
        return real_->DeRegisterModule(module);
    }
    bool Registered(const vme_engine::Module *module)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return modules_.count(module) != 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return modules_.size();
    }
    // RegisterModule compares against this pointer. Set it before the thread is handed to a
    // manager, because the manager registers its estimator inside SetModuleProcessThread. With
    // null, no real module is refused.
    const vme_engine::Module *refused = nullptr;

private:
    vme_engine::ProcessThread *real_;
    std::mutex mutex_;
    std::set<const vme_engine::Module *> modules_;
};

// Builds a codec whose remaining fields are zero through value initialisation. Its type value 1 is
// what the derived-channel test later looks for in the trace as "codecType: 1".
VideoCodec Codec(uint16_t width, uint16_t height)
{
    VideoCodec codec{};
    codec.codecType = static_cast<vme_engine::VideoCodecType>(1);
    codec.width = width;
    codec.height = height;
    codec.maxFramerate = 30;
    codec.sendBitrate = 500;
    codec.startBitrate = 500;
    return codec;
}

// A coding factory that yields no module. FailedCreationsLeaveNothing installs it to make channel
// initialisation fail after the contexts themselves could be created.
vme_engine::ChannelCodingModule *NoCodingModule(int32_t, int32_t)
{
    return nullptr;
}

// Every test starts with a fresh manager on the fakes, so channel ids begin at 0 and the literal
// ids in the expected trace texts follow from the order of creation in that test.
class ChannelManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake factories go in before the manager exists, so no encoder can be made with other
        // ones. TearDown takes them out after the manager, and with it the last encoder, is gone.
        vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
        vme_engine::SetEncoderProcessingFactoryForTest(vme_test::FakeEncoderProcessing::Create);
        manager_.reset(ViEChannelManager::CreateByNetAdaptMode(1, 1, 0));
        ASSERT_NE(manager_, nullptr);
        manager_->SetModuleProcessThread(&thread_);
    }
    void TearDown() override
    {
        // The manager has to go first: its destruction deletes the channels a test left behind.
        // The count that follows then works as a leak check for each test, since env_ is still
        // alive at this point.
        manager_.reset();
        EXPECT_EQ(env_.netate.LiveContexts(), 0u);
        vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
        vme_engine::SetEncoderCodingFactory(nullptr);
    }
    // The unchecked downcast holds because SetUp asks for mode 0, which the factory test confirms
    // with a dynamic_cast to be the network adaptation manager.
    VieNetateChannelManager &Netate() { return static_cast<VieNetateChannelManager &>(*manager_); }
    // Returns the new id, or the starting -1 if creation fails without writing one. Data type 2
    // makes a channel that has a send context but no encoder.
    int32_t Encoder(int32_t dataType = 0)
    {
        int32_t id = -1;
        EXPECT_EQ(manager_->CreateChannel(id, dataType), 0);
        return id;
    }
    int32_t Decoder(int32_t dataType = 0)
    {
        int32_t id = -1;
        EXPECT_EQ(manager_->CreateDecChannel(id, dataType), 0);
        return id;
    }
    int32_t Derived(int32_t original)
    {
        int32_t id = -1;
        // The ViEOriginalChannel wrapper picks the overload: a bare integer in this place would be
        // taken as a data type, not as the id of the channel whose encoder is shared.
        EXPECT_EQ(manager_->CreateChannel(id, ViEOriginalChannel{original}), 0);
        return id;
    }
    // Gives null for a channel made from an original one, which has no send context of its own.
    // The channel must exist, as the lookup is dereferenced. The scope closes on return, so the
    // pointer holds no longer than the channel does.
    FakeNetATEContext *SendContext(int32_t channelId)
    {
        ViEChannelManagerReadScope scope(*manager_);
        void *context = nullptr;
        vme_engine::CriticalSectionWrapper *lock = nullptr;
        scope.Channel(channelId)->GetSendNetATE(context, lock);
        return static_cast<FakeNetATEContext *>(context);
    }
    FakeNetATEContext *RecvContext(int32_t channelId)
    {
        ViEChannelManagerReadScope scope(*manager_);
        void *context = nullptr;
        vme_engine::CriticalSectionWrapper *lock = nullptr;
        scope.Channel(channelId)->GetRecvNetATE(context, lock);
        return static_cast<FakeNetATEContext *>(context);
    }
    FakeNetATEContext *Linked(FakeNetATEContext *context)
    {
        return env_.netate.With([&] { return context->linked; });
    }
    // Null when the channel has no encoder. The pointer leaves the read scope, so callers may use
    // it only while some channel still holds that encoder.
    ViEEncoder *EncoderOf(int32_t channelId)
    {
        ViEChannelManagerReadScope scope(*manager_);
        return scope.Encoder(channelId);
    }
    bool Exists(int32_t channelId)
    {
        ViEChannelManagerReadScope scope(*manager_);
        return scope.Channel(channelId) != nullptr;
    }
    // Lines with text as the writer thread delivered them (errors also come
    // at once).
    size_t Queued(const std::string &text)
    {
        // An error can be captured twice, at once and again from the writer thread. Counting the
        // entries with queued equal to 1 makes one error count as one. Flush the trace first, or
        // lines still on their way are missed.
        size_t count = 0;
        for (const auto &line : trace_.Matching(text)) {
            count += line.queued == 1 ? 1 : 0;
        }
        return count;
    }
    std::pair<uint32_t, uint32_t> Counts()
    {
        uint32_t encoders = 0;
        uint32_t decoders = 0;
        manager_->GetChannelNum(encoders, decoders);
        return {encoders, decoders};
    }

    // Members are destroyed in reverse order, so manager_ goes before the thread, the environment
    // and the trace it works with, even if it were not already reset in TearDown.
    vme_test::TraceCapture trace_;
    vme_test::ChannelEnvironment env_;
    RecordingProcessThread thread_;
    std::unique_ptr<ViEChannelManager> manager_;
};

TEST_F(ChannelManagerTest, FactoryGivesEachModeItsManagerAndRegistersTheEstimator)
{
    std::unique_ptr<ViEChannelManager> rtpStack(ViEChannelManager::CreateByNetAdaptMode(1, 1, 1));
    EXPECT_NE(dynamic_cast<vme_engine::VieVrtpChannelManager *>(rtpStack.get()), nullptr);
    EXPECT_NE(dynamic_cast<VieNetateChannelManager *>(manager_.get()), nullptr);
    EXPECT_TRUE(thread_.Registered(&Netate().Estimator()));

    // A refused registration is traced and leaves the estimator unregistered.
    RecordingProcessThread other;
    // Declared after the thread it is given, so it is destroyed first: a manager deregisters its
    // estimator on destruction and needs the thread to be there still.
    VieNetateChannelManager second(1, 1);
    other.refused = &second.Estimator();
    second.SetModuleProcessThread(&other);
    EXPECT_TRUE(trace_.WaitForText("Register _bwe Module failed!"));
    EXPECT_FALSE(other.Registered(&second.Estimator()));
}

// Encoder and decoder channels draw on one range of ids. Here 0 and 1 are taken, 0 is freed and
// handed out again, then 1 is freed and goes to a derived channel, so the next decoder gets 2.
TEST_F(ChannelManagerTest, IdsAreTheLowestFreeOnesAndComeBackAtOnce)
{
    EXPECT_EQ(Encoder(), 0);
    EXPECT_EQ(Decoder(), 1);
    EXPECT_EQ(manager_->DeleteChannel(0), 0);
    EXPECT_EQ(Encoder(), 0);
    EXPECT_EQ(manager_->DeleteDecChannel(1), 0);
    EXPECT_EQ(Derived(0), 1);
    EXPECT_EQ(Decoder(), 2);
}

TEST_F(ChannelManagerTest, FiftyEightChannelsUseEveryId)
{
    // Even ids become encoder channels and odd ones decoder channels: 0 to 57 gives 29 of each.
    // None is derived, so each owns one context and 58 are live.
    for (int32_t i = 0; i < ViEChannelManager::kMaxChannels; ++i) {
        EXPECT_EQ(i % 2 == 0 ? Encoder() : Decoder(), i);
    }
    EXPECT_EQ(env_.netate.LiveContexts(), 58u);
    // Drops the lines of the 58 creations, so the counts below belong to the three refused calls
    // alone, one for each way of creating a channel.
    trace_.Clear();
    int32_t id = 77;
    EXPECT_EQ(manager_->CreateChannel(id, 0), -1);
    EXPECT_EQ(manager_->CreateDecChannel(id, 0), -1);
    EXPECT_EQ(manager_->CreateChannel(id, ViEOriginalChannel{0}), -1);
    ASSERT_TRUE(trace_.Flush());
    EXPECT_EQ(Queued("No free channel"), 3u);
    EXPECT_EQ(Queued("Max number of channels reached: 58"), 3u);
    EXPECT_EQ(env_.netate.LiveContexts(), 58u);
    EXPECT_EQ(Counts(), std::make_pair(29u, 29u));
}

TEST_F(ChannelManagerTest, CountsRestOnTheEncoderMap)
{
    // Ids 0, 1 and 2 have an entry in the encoder map, the derived channel included though it
    // shares an encoder, which gives 3. Decoders 3, 4 and 5 plus the encoder channel 6 without an
    // encoder give 4.
    const int32_t first = Encoder();
    Encoder();
    Derived(first);
    Decoder();
    Decoder();
    Decoder(2);
    // An encoder channel of data type 2 has no encoder: counted with the
    // others.
    Encoder(2);
    EXPECT_EQ(Counts(), std::make_pair(3u, 4u));
    EXPECT_EQ(EncoderOf(6), nullptr);
    // The same answer through the managers' count query.
    vme_engine::ChannelNumGet &query = *manager_;
    uint32_t encoders = 0;
    uint32_t decoders = 0;
    query.GetChannelNum(encoders, decoders);
    EXPECT_EQ(std::make_pair(encoders, decoders), std::make_pair(3u, 4u));
}

// The coding-module user goes to the coding module of every encoder (its
// encoder's module) and decoder channel made after it was set; a channel
// made from an original one shares the encoder that already has it.
TEST_F(ChannelManagerTest, CodingModuleUserReachesTheModulesOfLaterChannels)
{
    // Looks up an encoder's own coding module by an id built from 1 and the channel id. A derived
    // channel has no entry under its id, because the shared encoder's module stays under the
    // original's.
    auto encoderModule = [](int32_t id) {
        return vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, id));
    };
    auto channelModule = [&](int32_t id) { return env_.Module(id); };
    auto registered = [](vme_test::FakeEncoderCodingModule *module) {
        return module->With([&] { return std::make_pair(module->codingModuleUser, module->userRegistrations); });
    };
    const int32_t early = Encoder();
    ASSERT_NE(encoderModule(early), nullptr);
    // The encoder registers the user once even when none has been set, so the pair here is null
    // with a count of 1, not 0.
    EXPECT_EQ(registered(encoderModule(early)), std::make_pair(static_cast<void *>(nullptr), 1));

    int user = 0;
    manager_->SetCodingModuleUser(&user);
    EXPECT_EQ(manager_->CodingModuleUser(), &user);
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();
    const int32_t derived = Derived(encoder);
    const int32_t noEncoder = Encoder(2);
    const int32_t decoder2 = Decoder(2);
    ASSERT_NE(encoderModule(encoder), nullptr);
    EXPECT_EQ(registered(encoderModule(encoder)), std::make_pair(static_cast<void *>(&user), 1));
    EXPECT_EQ(registered(encoderModule(early)), std::make_pair(static_cast<void *>(nullptr), 1))
        << "channels made before keep what they had";
    for (int32_t id : {decoder, decoder2}) {
        ASSERT_NE(channelModule(id), nullptr) << id;
        EXPECT_EQ(channelModule(id)->codingModuleUser.load(), &user) << id;
        EXPECT_EQ(channelModule(id)->userRegistrations.load(), 1) << id;
    }
    // Encoder channels hand it to their encoder only.
    for (int32_t id : {encoder, derived, noEncoder}) {
        ASSERT_NE(channelModule(id), nullptr) << id;
        EXPECT_EQ(channelModule(id)->userRegistrations.load(), 0) << id;
    }
    EXPECT_EQ(encoderModule(derived), nullptr) << "no encoder of its own";
    EXPECT_EQ(encoderModule(noEncoder), nullptr);
}

TEST_F(ChannelManagerTest, SharedEncoderLivesUntilItsLastChannel)
{
    const int32_t original = Encoder();
    ViEEncoder *encoder = EncoderOf(original);
    ASSERT_NE(encoder, nullptr);
    ASSERT_EQ(encoder->SetEncoder(Codec(64, 48), false), 0);
    FakeNetATEContext *context = SendContext(original);
    // Feeds one picture straight into the encoder, its size matching the codec set above. The
    // index also spaces the render times: 1 gives 1033 ms and 2 gives 1066 ms.
    auto deliver = [&](uint32_t index) {
        vme_test::Bytes picture = vme_test::TestPicture(64, 48, index);
        vme_engine::VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(64);
        frame.SetHeight(48);
        frame.SetRenderTimeMs(1000 + 33 * index);
        vme_engine::VideoFrame spare;
        encoder->DeliverFrame(0, frame, spare, 0, nullptr, nullptr);
    };
    // Reads the original channel's context, which is freed with that channel. It must not be
    // called after the original is deleted, which is why the later check uses the encoder's frame
    // count instead.
    auto puts = [&] { return env_.netate.With([&] { return context->putFrames.size(); }); };

    // A channel made from the original goes; the original still sends.
    const int32_t first = Derived(original);
    EXPECT_EQ(EncoderOf(first), encoder);
    // The derived channel shares the encoder but brings no context, so what the encoder sends
    // still goes through the original's.
    EXPECT_EQ(SendContext(first), nullptr);
    ASSERT_EQ(manager_->DeleteChannel(first), 0);
    EXPECT_TRUE(trace_.WaitForText("ViEEncoder removed from map for channel 1, not deleted"));
    deliver(1);
    EXPECT_EQ(puts(), 1u);

    // The id 1 freed above is used again, so the derived channel is channel 1 in the last trace
    // text too.
    const int32_t derived = Derived(original);
    {
        // The braces close the read scope before the deletion below. Deleting waits for open read
        // scopes, so one still held by this same thread would never let it finish.
        ViEChannelManagerReadScope scope(*manager_);
        EXPECT_TRUE(scope.ChannelUsingViEEncoder(derived));
    }
    ASSERT_EQ(manager_->DeleteChannel(original), 0);
    EXPECT_TRUE(trace_.WaitForText("ViEEncoder removed from map for channel 0, not deleted"));
    EXPECT_EQ(EncoderOf(derived), encoder);
    // Only the original owned a context. The encoder lives on through the derived channel with
    // nothing left to send to.
    EXPECT_EQ(env_.netate.LiveContexts(), 0u);
    {
        ViEChannelManagerReadScope scope(*manager_);
        // The answer turns from true to false because it tells whether another channel uses the
        // encoder too, not whether this channel has one.
        EXPECT_FALSE(scope.ChannelUsingViEEncoder(derived));
    }
    // The kept encoder no longer reaches the deleted channel or its context
    // (a use of either would be caught by the address sanitizer).
    deliver(2);
    // Both pictures are counted: the one sent through the original's context and the one delivered
    // after that context was gone.
    EXPECT_EQ(encoder->FrameCount(), 2u);

    ASSERT_EQ(manager_->DeleteChannel(derived), 0);
    EXPECT_TRUE(trace_.WaitForText("ViEEncoder deleted for channel 1"));
    EXPECT_EQ(Counts(), std::make_pair(0u, 0u));
}

TEST_F(ChannelManagerTest, DerivedChannelTakesTheSendCodecOnlyWhenThereIsOne)
{
    const int32_t original = Encoder();
    // Flushing before clearing matters: a line still queued from the first creation would
    // otherwise arrive after Clear and be taken for one of the derived channel's.
    ASSERT_TRUE(trace_.Flush());
    trace_.Clear();
    Derived(original);
    ASSERT_TRUE(trace_.Flush());
    EXPECT_TRUE(trace_.Matching("codecType: ").empty());

    ASSERT_EQ(EncoderOf(original)->SetEncoder(Codec(64, 48), false), 0);
    ASSERT_TRUE(trace_.Flush());
    trace_.Clear();
    Derived(original);
    EXPECT_TRUE(trace_.WaitForText("codecType: 1"));

    int32_t id = -1;
    // Ids 0, 1 and 2 are taken by the original and its two derived channels, so this decoder is 3.
    // It does exist as a channel but has no encoder, and the refusal names it as a missing
    // original.
    EXPECT_EQ(manager_->CreateChannel(id, ViEOriginalChannel{Decoder()}), -1);
    EXPECT_TRUE(trace_.WaitForText("Original channel( 3 ) doesn't exist"));
}

TEST_F(ChannelManagerTest, ConnectionsLinkTheContextsAndRefuseWhatDoesNotFit)
{
    const int32_t encoder = Encoder();
    const int32_t other = Encoder();
    const int32_t decoder = Decoder();
    const int32_t rtcpOnly = Encoder(2);
    struct Case {
        const char *what;
        int32_t enc;
        int32_t dec;
        bool connect;
        int32_t result;
        const char *text;
    };
    // The rows form one sequence and must keep their order: each starts from the connections the
    // rows before left. Creation order gives encoder 0, other 1, decoder 2 and rtcpOnly 3, which
    // are the numbers in the expected texts.
    const Case cases[] = {
        {"unknown encoder channel", 40, decoder, true, -1, "encode channel(40) is not create"},
        {"unknown decoder channel", encoder, 41, true, -1, "decode channel(41) is not create"},
        {"channel without encoder", decoder, decoder, true, -1, "encode channel(2) is not include encoder"},
        {"not connected yet", encoder, decoder, false, -1, "decode channel(2) is not connect with any encoder"},
        {"first connection", encoder, decoder, true, 0, nullptr},
        {"second connection", other, decoder, true, -1, "decode channel(2) is already connect with encoder(0)"},
        {"wrong encoder", other, decoder, false, -1, "decode channel(2) is not connect with encoder(1)"},
        {"disconnection", encoder, decoder, false, 0, nullptr},
        {"encoder channel of data type 2", rtcpOnly, decoder, true, 0, nullptr},
    };
    for (const Case &c : cases) {
        trace_.Clear();
        const int32_t result = c.connect ? manager_->ConnectEncDecChannel(c.enc, c.dec)
                                         : manager_->DisconnectEncDecChannel(c.enc, c.dec);
        EXPECT_EQ(result, c.result) << c.what;
        if (c.text != nullptr) {
            EXPECT_TRUE(trace_.WaitForText(c.text)) << c.what;
        }
        if (std::string(c.what) == "first connection") {
            // The link is checked from both sides, since each context points at the other and a
            // connection that set one side alone would pass a single check.
            EXPECT_EQ(Linked(SendContext(encoder)), RecvContext(decoder));
            EXPECT_EQ(Linked(RecvContext(decoder)), SendContext(encoder));
        }
        if (std::string(c.what) == "disconnection") {
            EXPECT_EQ(Linked(SendContext(encoder)), nullptr);
            EXPECT_EQ(Linked(RecvContext(decoder)), nullptr);
        }
    }
    // The last row's connection is still in place: a decoder released by its first encoder channel
    // can be joined to one that has no encoder.
    EXPECT_EQ(Linked(RecvContext(decoder)), SendContext(rtcpOnly));
}

TEST_F(ChannelManagerTest, DeletingAnEncoderChannelFreesItsDecoders)
{
    const int32_t encoder = Encoder();
    const int32_t first = Decoder();
    const int32_t second = Decoder();
    ASSERT_EQ(manager_->ConnectEncDecChannel(encoder, first), 0);
    ASSERT_EQ(manager_->ConnectEncDecChannel(encoder, second), 0);
    ASSERT_EQ(manager_->DeleteChannel(encoder), 0);
    EXPECT_TRUE(Exists(first));
    EXPECT_TRUE(Exists(second));
    // The decoder contexts outlive the encoder's, so their links have to be cleared, or they would
    // point at a freed context.
    EXPECT_EQ(Linked(RecvContext(first)), nullptr);
    EXPECT_EQ(Linked(RecvContext(second)), nullptr);
    // Unconnected: both connect to a new encoder channel.
    const int32_t next = Encoder();
    // This checks the manager's own record as well as the contexts: a leftover entry for the
    // deleted encoder channel would make these calls fail as already connected.
    EXPECT_EQ(manager_->ConnectEncDecChannel(next, first), 0);
    EXPECT_EQ(manager_->ConnectEncDecChannel(next, second), 0);
}

TEST_F(ChannelManagerTest, DeleteChannelLeavesADecoderChannelAlone)
{
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();
    ASSERT_EQ(manager_->ConnectEncDecChannel(encoder, decoder), 0);
    // The refusal comes from the encoder map, where a decoder channel has no entry. The four
    // checks after the trace show that channel, link, connection record and id are all untouched:
    // reconnecting fails and the next encoder gets 2, not 1.
    EXPECT_EQ(manager_->DeleteChannel(decoder), -1);
    EXPECT_TRUE(trace_.WaitForText("ViEEncoder not found for channel 1"));
    EXPECT_TRUE(Exists(decoder));
    EXPECT_EQ(Linked(RecvContext(decoder)), SendContext(encoder));
    EXPECT_EQ(manager_->ConnectEncDecChannel(encoder, decoder), -1);
    EXPECT_EQ(Encoder(), 2);

    EXPECT_EQ(manager_->DeleteDecChannel(decoder), 0);
    // A connected decoder channel is still deleted, with a result of 0. The line reports the
    // connection, which is undone along with it. The double blank belongs to the traced text.
    EXPECT_TRUE(trace_.WaitForText("decode channel(1) is still connect with encoder(0)  before delete"));
    EXPECT_EQ(Linked(SendContext(encoder)), nullptr);
    EXPECT_FALSE(Exists(decoder));
    EXPECT_EQ(manager_->DeleteDecChannel(decoder), -1);
    EXPECT_EQ(manager_->DeleteChannel(decoder), -1);
}

// A creation that fails gives its id back and leaves no context.
TEST_F(ChannelManagerTest, FailedCreationsLeaveNothing)
{
    struct Case {
        const char *what;
        int32_t failKinds;   // bit 0 send, bit 1 receive
        int32_t createResult;
        bool noCodingModule;
        const char *text;
    };
    // The first four rows fail while a context is made and the last two later, at channel
    // initialisation, where the context already exists and has to be released again.
    const Case cases[] = {
        {"send context not allocated", 1, -1, false, "Could not Create NetATE 0"},
        {"send context not initialised", 1, 2, false, "Could not Create NetATE 0"},
        {"receive context not allocated", 2, -1, false, "Could not Create NetATE 0"},
        {"receive context not initialised", 2, 7, false, "Could not Create NetATE 0"},
        {"encoder channel init", 0, 0, true, "could not init channel 0"},
        {"decoder channel init", 0, 0, true, "could not init channel(0)"},
    };
    for (const Case &c : cases) {
        trace_.Clear();
        env_.netate.FailCreate(c.failKinds, c.createResult);
        if (c.noCodingModule) {
            vme_engine::SetChannelCodingFactory(NoCodingModule);
        }
        // The kind of failure picks the call: bit 1 means a receive context and so a decoder
        // channel. The two initialisation rows both have failKinds 0, so the decoder one is told
        // apart by its name.
        const bool decoder = c.failKinds == 2 || std::string(c.what) == "decoder channel init";
        int32_t id = -1;
        const int32_t result = decoder ? manager_->CreateDecChannel(id, 0) : manager_->CreateChannel(id, 0);
        // Both fakes are put back before anything is checked, so a failed check or the next row
        // does not meet a factory or context failure left over from this one.
        vme_engine::SetChannelCodingFactory(vme_test::FakeCodingRegistry::Create);
        env_.netate.FailCreate(0, -1);
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_TRUE(trace_.WaitForText(c.text)) << c.what;
        EXPECT_EQ(env_.netate.LiveContexts(), 0u) << c.what;
        EXPECT_FALSE(Exists(0)) << c.what;
        EXPECT_EQ(Counts(), std::make_pair(0u, 0u)) << c.what;
    }
    // Six failed creations later the lowest id is still free; one leaked id would show here as 1
    // or more.
    EXPECT_EQ(Encoder(), 0);
}

TEST_F(ChannelManagerTest, DestructionDeletesEveryChannelAndDeregistersTheEstimator)
{
    const int32_t encoder = Encoder();
    Derived(encoder);
    const int32_t decoder = Decoder();
    Encoder(2);
    Decoder(2);
    ASSERT_EQ(manager_->ConnectEncDecChannel(encoder, decoder), 0);
    // Kept as a key for the lookup in the recording thread. After the reset it no longer points at
    // a live estimator and is compared, not dereferenced.
    const vme_engine::Module *estimator = &Netate().Estimator();
    // Five channels but four contexts: channel 1 is derived from 0 and has none of its own.
    EXPECT_EQ(env_.netate.LiveContexts(), 4u);
    trace_.Clear();
    manager_.reset();
    EXPECT_FALSE(thread_.Registered(estimator));
    // The channels' own modules went with them.
    EXPECT_EQ(thread_.Count(), 0u);
    EXPECT_EQ(env_.netate.LiveContexts(), 0u);
    // Channels 0 and 1 share one encoder, which goes with the later of the two, channel 1. That is
    // also why encoding is stopped once and not twice.
    EXPECT_TRUE(trace_.WaitForText("ViEEncoder deleted for channel 1"));
    ASSERT_TRUE(trace_.Flush());
    EXPECT_EQ(Queued("StopEncoding"), 1u);
    EXPECT_EQ(Queued("Channel 4 deleted"), 1u);
}

TEST_F(ChannelManagerTest, ForwardsAnswerForMissingChannelsAndFeedTheEstimator)
{
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();

    EXPECT_EQ(manager_->EnableRTCP(9, 1), -1);
    EXPECT_TRUE(trace_.WaitForText("end, channel not exist"));
    // A result that is neither 0 nor -1 shows that the answer comes from the context and is handed
    // back unchanged, while the missing channel 9 still yields -1 from the manager.
    env_.netate.forwardResult = 5;
    EXPECT_EQ(manager_->EnableRTCP(encoder, 1), 5);
    EXPECT_EQ(manager_->SetSTGConnectModeParam(encoder, 1, 0), 5);
    EXPECT_EQ(manager_->SetSTGConnectModeParam(9, 1, 0), -1);

    // The estimator takes the two limits although channel 9 does not exist: the error concerns the
    // channel and does not hold back the estimator's settings.
    EXPECT_EQ(manager_->SetAssignedTMMBR(9, 320, 900), vme_engine::kViEChannelManagerNoChannel);
    EXPECT_EQ(Netate().Estimator().dataTmmbr(), 320u);
    EXPECT_EQ(Netate().Estimator().dataMaxBitrate(), 900u);
    uint32_t tmmbr = 0;
    EXPECT_EQ(manager_->GetAssignedTMMBR(9, tmmbr), vme_engine::kViEChannelManagerNoChannel);
    EXPECT_EQ(manager_->SetStreamIDLastest(9, 7), vme_engine::kViEChannelManagerNoChannel);

    NetATESendParam params{};
    params.connectMode = 2;
    // Unlike the calls above, this one returns 0 for a missing channel. The estimator takes
    // connect mode 2 here and then 1 from the call on a real channel, which also passes it to that
    // channel's context.
    EXPECT_EQ(manager_->SetNetATESendParam(9, params), 0);
    EXPECT_EQ(Netate().Estimator().videoEstimator().connectMode(), 2);
    params.connectMode = 1;
    EXPECT_EQ(manager_->SetNetATESendParam(encoder, params), 0);
    EXPECT_EQ(Netate().Estimator().videoEstimator().connectMode(), 1);
    EXPECT_EQ(SendContext(encoder)->sendParams.connectMode, 1u);

    env_.netate.ClearCalls();
    EXPECT_EQ(manager_->SetNetATERecvCVOID(decoder, 3), 0);
    EXPECT_EQ(manager_->SetNetATERecvCVOID(9, 3), 0);
    // Two calls were made but one is recorded: the call for channel 9 returns 0 as well without
    // reaching a context.
    EXPECT_EQ(env_.netate.Calls(), std::vector<std::string>{"SetRecvCVOID@recv"});

    EXPECT_EQ(manager_->UpdateRtpStreamTypePadding(encoder, 1), -1);
    int32_t connection = 0;
    EXPECT_EQ(manager_->CreateConnection(connection, 0), -1);
    vme_engine::ViENetInfoStatistics untouched{1, 2, 3, 4, 5};
    manager_->GetSendNetInfoStatistics(0, untouched);
    // The field still holds the value it was filled with, so the call left it alone although
    // channel 0 exists.
    EXPECT_EQ(untouched.recvBitrate, 5);
}

// The forwards' entry traces ("channelId:%d" or "channelId: %d" with its
// blank, per operation), the end trace naming a missing channel only where
// the answer is the channel's, and the deletions' error lines: key lines in
// the base manager, plain ones in the network adaptation manager.
TEST_F(ChannelManagerTest, ForwardTracesAndDeletionErrorKeys)
{
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();
    ASSERT_EQ(manager_->ConnectEncDecChannel(encoder, decoder), 0);
    // Flushes before counting, so callers need no flush of their own. The count runs from the last
    // Clear, so checks without a Clear between them add up.
    auto lines = [&](const std::string &text) {
        EXPECT_TRUE(trace_.Flush());
        return Queued(text);
    };
    auto keyed = [&](const std::string &text) {
        EXPECT_TRUE(trace_.Flush());
        size_t count = 0;
        for (const auto &entry : trace_.KeyLogs()) {
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    };

    struct Entry {
        const char *what;
        std::function<void()> call;
        const char *text;
    };
    uint32_t tmmbr = 0;
    NetATESendParam send{};
    vme_engine::NetATERecvParam recv{};
    // Each text ends in a newline, which ties the match to the end of the line. The calls' results
    // are dropped on purpose, as the traces are what is checked.
    const std::vector<Entry> entries = {
        {"EnableRTCP", [&] { (void)manager_->EnableRTCP(encoder, 1); }, "begin, channelId:0\n"},
        {"SetNetATESendParam", [&] { (void)manager_->SetNetATESendParam(encoder, send); }, "begin, channelId:0\n"},
        {"SetSendNetChrParams", [&] { (void)manager_->SetSendNetChrParams(encoder, 5); }, "begin, channelId:0\n"},
        {"GetAssignedTMMBR", [&] { (void)manager_->GetAssignedTMMBR(encoder, tmmbr); }, "begin, channelId: 0\n"},
        {"GetNetATESendParam", [&] { (void)manager_->GetNetATESendParam(encoder, send); }, "begin, channelId: 0\n"},
        {"SetNetATERecvParam", [&] { (void)manager_->SetNetATERecvParam(decoder, recv); }, "begin, channelId: 1\n"},
        {"SetInitFirSeq", [&] { (void)manager_->SetInitFirSeq(decoder, 3); }, "begin, channelId: 1\n"},
        {"SetStreamIDLastest", [&] { (void)manager_->SetStreamIDLastest(encoder, 77); },
         "begin, channelId :0 streamID:77\n"},
    };
    for (const Entry &entry : entries) {
        trace_.Clear();
        entry.call();
        EXPECT_EQ(lines(entry.text), 1u) << entry.what;
        // The shorter text matches each of the spellings in the table, so a second entry line
        // written in another form would raise the count to 2.
        EXPECT_EQ(lines("begin, channelId"), 1u) << entry.what << ": one entry line";
    }

    // A missing channel: "end, channel not exist" only where the result is
    // the channel's.
    trace_.Clear();
    EXPECT_EQ(manager_->SetNetATERecvCVOID(9, 3), 0);
    EXPECT_EQ(lines("Channel doesn't exist: 9"), 1u);
    EXPECT_EQ(lines("end, channel not exist"), 0u);
    EXPECT_EQ(manager_->GetAssignedTMMBR(9, tmmbr), vme_engine::kViEChannelManagerNoChannel);
    // No Clear has come since the first call, so this single line must be from GetAssignedTMMBR;
    // SetNetATERecvCVOID added none, as the zero above shows.
    EXPECT_EQ(lines("end, channel not exist"), 1u);

    // "channelId: %d" of the shared-encoder check; its error is no key line.
    trace_.Clear();
    {
        ViEChannelManagerReadScope scope(*manager_);
        EXPECT_FALSE(scope.ChannelUsingViEEncoder(decoder));
    }
    EXPECT_EQ(lines("channelId: 1\n"), 1u);
    EXPECT_EQ(lines("No ViEEncoder for this channel"), 1u);
    EXPECT_EQ(keyed("No ViEEncoder for this channel"), 0u);

    // The network adaptation manager's deletion errors carry no key mark.
    trace_.Clear();
    EXPECT_EQ(manager_->DeleteChannel(9), -1);
    EXPECT_EQ(manager_->DeleteDecChannel(9), -1);
    EXPECT_EQ(manager_->DeleteDecChannel(decoder), 0);
    EXPECT_EQ(lines("Channel doesn't exist"), 2u);
    EXPECT_EQ(lines("is still connect with encoder(0)  before delete"), 1u);
    EXPECT_EQ(keyed("Channel doesn't exist"), 0u);
    EXPECT_EQ(keyed("before delete"), 0u);

    // The base manager's do.
    vme_engine::ViEChannelManager base(2, 1);
    base.SetModuleProcessThread(&thread_);
    int32_t baseEncoder = -1;
    int32_t baseDecoder = -1;
    ASSERT_EQ(base.CreateChannel(baseEncoder, 0), 0);
    ASSERT_EQ(base.CreateDecChannel(baseDecoder, 0), 0);
    ASSERT_EQ(base.ConnectEncDecChannel(baseEncoder, baseDecoder), 0);
    trace_.Clear();
    EXPECT_EQ(base.DeleteChannel(9), -1);
    EXPECT_EQ(base.DeleteDecChannel(9), -1);
    EXPECT_EQ(base.DeleteDecChannel(baseDecoder), 0);
    EXPECT_EQ(keyed("Channel doesn't exist"), 2u);
    EXPECT_EQ(keyed("before delete"), 1u);
}

// A deletion waits for every open read scope; channels are created,
// connected and deleted on two threads while a third forwards calls through
// read scopes.
std::atomic<int> g_writeScopes{0};
// The hook is a plain function without a context argument, so it counts into a global. The test
// resets that counter before installing the hook.
void CountWriteScope(const vme_engine::ViEManagerBase *)
{
    g_writeScopes.fetch_add(1);
}

TEST_F(ChannelManagerTest, DeletionWaitsForOpenReadScopes)
{
    const int32_t encoder = Encoder();
    g_writeScopes.store(0);
    vme_engine::SetManagerWriteScopeHookForTest(CountWriteScope);
    std::atomic<bool> deleted{false};
    std::thread deleter;
    {
        ViEChannelManagerReadScope scope(*manager_);
        ViEChannel *channel = scope.Channel(encoder);
        ASSERT_NE(channel, nullptr);
        deleter = std::thread([&] {
            EXPECT_EQ(manager_->DeleteChannel(encoder), 0);
            deleted.store(true);
        });
        // Waits up to about ten seconds for the deleter to ask for its write scope. Without this,
        // the check that nothing was deleted could pass merely because the thread had not started
        // yet.
        for (int i = 0; i < 10000 && g_writeScopes.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(g_writeScopes.load(), 1);
        // The deletion asked for the manager lock and cannot have it: the
        // channel is still usable here.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The pause gives a deletion that did not wait the time to finish and be seen. The calls
        // on the channel afterwards then show that it is still usable.
        EXPECT_FALSE(deleted.load());
        EXPECT_EQ(channel->ChannelId(), encoder);
        EXPECT_EQ(channel->EnableRTCP(1), 0);
    }
    // The join has to stand outside the block: the deleter can go on once the scope is closed, so
    // joining inside would wait for ever.
    deleter.join();
    // Removed after the join, when the deleter can no longer be calling it.
    vme_engine::SetManagerWriteScopeHookForTest(nullptr);
    EXPECT_TRUE(deleted.load());
    EXPECT_FALSE(Exists(encoder));
}

TEST_F(ChannelManagerTest, ThreadsCreateConnectAndDeleteWhileScopesForward)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Each round deletes the encoder channel first, while it is connected and its encoder is
    // shared. The derived channel must then keep the encoder and the decoder must lose its
    // connection, with the other worker and the reader running.
    auto worker = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            int32_t enc = -1;
            int32_t dec = -1;
            int32_t derived = -1;
            if (manager_->CreateChannel(enc, 0) != 0 || manager_->CreateDecChannel(dec, 0) != 0 ||
                manager_->CreateChannel(derived, ViEOriginalChannel{enc}) != 0 ||
                manager_->ConnectEncDecChannel(enc, dec) != 0) {
                failures.fetch_add(1);
                return;
            }
            if (manager_->DeleteChannel(enc) != 0 || manager_->DeleteChannel(derived) != 0 ||
                manager_->DeleteDecChannel(dec) != 0) {
                failures.fetch_add(1);
                return;
            }
        }
    };
    std::thread reader([&] {
        while (!stop.load()) {
            // Two workers hold at most three channels each, so the lowest-free rule keeps ids
            // within 0 to 5. The range up to 7 therefore takes in missing channels as well as ones
            // that come and go.
            for (int32_t id = 0; id < 8; ++id) {
                // Opened anew for each id, so the lock is given up between ids and the workers'
                // creations and deletions get their turn.
                ViEChannelManagerReadScope scope(*manager_);
                ViEChannel *channel = scope.Channel(id);
                if (channel != nullptr) {
                    (void)channel->EnableRTCP(1);
                    (void)scope.Encoder(id);
                    (void)scope.ChannelUsingViEEncoder(id);
                }
                (void)manager_->SetNetATEFlowCtrlBitrate(id, 300);
                (void)manager_->SetNetATERtpExtHeader(id, 1);
            }
        }
    });
    std::thread first(worker, 40);
    std::thread second(worker, 40);
    // The workers are joined before stop is set, so the reader keeps going until their last
    // deletion.
    first.join();
    second.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Counts(), std::make_pair(0u, 0u));
    EXPECT_EQ(env_.netate.LiveContexts(), 0u);
    EXPECT_EQ(Encoder(), 0);
}

// An encoder channel and a decoder channel made by the manager: pictures
// given to the encoder cross 127.0.0.1 and come out of the decoder channel.
TEST_F(ChannelManagerTest, ManagedChannelsCarryFramesOverLoopback)
{
    const int32_t encoderId = Encoder();
    const int32_t decoderId = Decoder();
    vme_test::RecordingSink sink;
    const uint16_t encoderPort = vme_test::FreePortPair();
    const uint16_t decoderPort = vme_test::FreePortPair();
    // Held to the end of the test, so the three raw pointers below stay valid. Nothing here may
    // create or delete a channel while it is open. It closes before TearDown destroys the manager.
    ViEChannelManagerReadScope scope(*manager_);
    ViEChannel *encoderChannel = scope.Channel(encoderId);
    ViEChannel *decoderChannel = scope.Channel(decoderId);
    ViEEncoder *encoder = scope.Encoder(encoderId);
    ASSERT_NE(encoder, nullptr);
    ASSERT_EQ(decoderChannel->RegisterFrameCallback(0, &sink), 0);
    ASSERT_EQ(decoderChannel->SetLocalReceiver(decoderPort, decoderPort + 1, "127.0.0.1"), 0);
    // The decoder is bound and receiving before the encoder starts: UDP does not keep datagrams
    // for a port nobody has opened, and a lost packet would cost a frame.
    ASSERT_EQ(decoderChannel->StartReceive(), 0);
    ASSERT_EQ(encoderChannel->SetLocalReceiver(encoderPort, encoderPort + 1, "127.0.0.1"), 0);
    ASSERT_EQ(encoderChannel->SetSendDestination("127.0.0.1", 0, decoderPort, decoderPort + 1, 0, 0), 0);
    ASSERT_EQ(encoderChannel->StartSend(0), 0);
    ASSERT_EQ(encoder->SetEncoder(Codec(64, 48), false), 0);
    for (uint32_t index = 0; index < 4; ++index) {
        // Taking the count first and waiting for one more lets one picture through at a time, so
        // the last frame in the sink is the one just delivered and none is replaced on the way.
        const size_t before = sink.Frames().size();
        vme_test::Bytes picture = vme_test::TestPicture(64, 48, index);
        vme_engine::VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(64);
        frame.SetHeight(48);
        frame.SetRenderTimeMs(1000 + 33 * index);
        vme_engine::VideoFrame spare;
        encoder->DeliverFrame(0, frame, spare, 0, nullptr, nullptr);
        ASSERT_TRUE(sink.WaitFrames(before + 1)) << index;
        EXPECT_EQ(sink.Frames().back().data, picture) << index;
    }
    // Sending stops first, then receiving, and the sink is deregistered last. It is a local
    // object, so the decoder channel, which outlives this body, must not keep a pointer to it.
    encoderChannel->StopSend();
    decoderChannel->StopReceive();
    decoderChannel->DeregisterFrameCallback(&sink);
}

}  // namespace
