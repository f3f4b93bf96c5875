// Engine messages over the recording fake core: the handle rules of every
// kind, the registrations and removals each kind makes in the engine, the
// failure rules of the per-handle observers, and the payloads the observers
// deliver when the core calls them from its own thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_engine/api/vme_v_msg_api.h"
#include "video_engine/api/vme_v_msg_observers.h"
#include "video_engine/api/vme_v_trace_observers.h"
#include "vme_v_media_test_env.h"

namespace vme_test {
namespace {

// One delivery as Keep saw it. The thread is taken inside the callback, so a test can tell whether
// the core's thread made the call.
struct Message {
    uint64_t userId;
    int32_t type;
    // Compared as a value after the callback has returned and not dereferenced then, because the
    // record behind it may be gone. The tests read the contents from bytes.
    const void *payload;
    std::vector<uint8_t> bytes;  // a copy of the record the payload points at
    std::thread::id thread;
};

// Guards g_messages, which the delivering threads append to while the test thread reads and clears
// it.
std::mutex g_mutex;
std::vector<Message> g_messages;
// Zero turns copying off. Otherwise Keep reads exactly this many bytes from each record it copies,
// so the value must not exceed the smallest record delivered while it is set.
size_t g_copy = 0;  // bytes of the payload record to copy

// The callback most tests register. It may run on any thread, so the whole append happens under
// the mutex, and the payload is copied before it returns.
void Keep(uint64_t userId, int32_t type, const void *payload)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Message message{userId, type, payload, {}, std::this_thread::get_id()};
    // 103 carries a code and 401 the decoder handle, not a record.
    if (payload != nullptr && g_copy != 0 && type != 103 && type != 401) {
        const auto *bytes = static_cast<const uint8_t *>(payload);
        message.bytes.assign(bytes, bytes + g_copy);
    }
    g_messages.push_back(message);
}

// A second callback with an address of its own, so that a replacement really changes the function.
// It records nothing.
void Other(uint64_t, int32_t, const void *) {}

// The message list and the copy size are globals, because the callback is a plain function without
// access to the fixture. They therefore outlive a test and SetUp has to reset them.
class MsgTest : public VmeVMediaTest {
protected:
    void SetUp() override
    {
        VmeVMediaTest::SetUp();
        std::lock_guard<std::mutex> guard(g_mutex);
        g_messages.clear();
        g_copy = 0;
    }
    // Returns a copy made under the lock, so a test can walk the messages while another thread is
    // still appending.
    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        return g_messages;
    }
    // Turns an argument the fake core recorded as an integer back into the observer the API
    // registered. T must be the interface type that was handed to the engine, since the integer
    // carries no type to adjust from. The index is the observer's position in the call: 0 for 100
    // and 103, 1 behind a channel or capture argument, 2 for the renderer. LastArgs looks at the
    // latest call, so fetch the observer before the same operation is called again.
    template <typename T>
    T *Observer(const std::string &op, size_t index)
    {
        return reinterpret_cast<T *>(static_cast<intptr_t>(LastArgs(op).at(index)));
    }
};

TEST_F(MsgTest, HandleRulesAndUnknownKinds)
{
    // Kinds that accept a null handle, for registering as well as for removing.
    const int32_t handleFree[] = {100, 102, 103, 620, 630, 700, 701};
    for (int32_t type : handleFree) {
        SCOPED_TRACE(type);
        EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(5, type, nullptr, Keep));
        EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(5, type, nullptr, nullptr));
    }
    // Kinds that refuse a null handle. 600 and 609 belong here too, although they also refuse the
    // non-null handles tried below, with another code.
    const int32_t needHandle[] = {101, 300, 301, 400, 401, 404, 407, 408, 409, 410, 411, 412, 500, 600, 609, 625};
    for (int32_t type : needHandle) {
        SCOPED_TRACE(type);
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Engine_SetMsgCallback(5, type, nullptr, Keep));
    }
    // The recording kinds refuse any non-null handle, even one of no kind.
    int notAHandle = 0;
    VME_V_ENC_HANDLE encoder = Create();
    for (void *handle : {static_cast<void *>(&notAHandle), static_cast<void *>(encoder)}) {
        // The answer differs from the null case above: null gives VME_V_ERR_INVALID_HANDLE,
        // anything else VME_V_ERR_NOT_SUPPORTED. The address of a plain int gets the same answer
        // as a real encoder.
        EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_SetMsgCallback(5, 600, handle, Keep));
        EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_SetMsgCallback(5, 609, handle, Keep));
    }
    // An unknown kind is refused after its argument block.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetMsgCallback(5, 123, encoder, Keep));
    const std::string log = ApiLog();
    // Earlier calls in this test can have traced an eType as well, so the last one is taken. The
    // refusal text names 123, which one call here passes, so a forward search is enough for it.
    const size_t in = log.rfind("eType");
    const size_t refused = log.find("Notify type(123) is invalid!");
    ASSERT_NE(std::string::npos, in);
    // npos is the largest size_t, so without this check a missing refusal would satisfy the
    // comparison below.
    ASSERT_NE(std::string::npos, refused);
    EXPECT_LT(in, refused);
    // A handle of the wrong kind is refused by the kind's handle check.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Engine_SetMsgCallback(5, 407, encoder, Keep));
    ExitCompletely();
    // After the exit a kind without a handle answers the init state, while 401 with a null handle
    // still answers the handle error. For 401 the null handle is thus judged before the init
    // state.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_SetMsgCallback(5, 100, nullptr, Keep));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Engine_SetMsgCallback(5, 401, nullptr, Keep));
}

// Walks a table of kinds, registering and then removing each one, and checks by call counts that
// the named engine operation ran exactly once each time.
TEST_F(MsgTest, EachKindRegistersAndRemovesInTheEngine)
{
    VME_V_ENC_HANDLE encoder = Create();
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_CAP_HANDLE capture = CreateCamera();
    VME_V_RENDER_HANDLE render = CreateRender(View(0));
    struct Case {
        int32_t type;
        void *handle;
        const char *registration;
        const char *removal;  // null: removal makes no engine call
    };
    // Some kinds name the same operation twice, such as 300 and 408: the engine has one function
    // that both installs and clears. The others have a pair of register and deregister functions.
    const Case cases[] = {
        {100, nullptr, "ViECapture::RegisterCaptureDeviceChange", "ViECapture::DeregisterCaptureDeviceChange"},
        {101, capture, "ViECapture::RegisterCapFirFrame", nullptr},
        {103, nullptr, "ViECapture::RegisterCapFail", "ViECapture::DeregisterCapFail"},
        {300, encoder, "ViECodec::SetUpResampleCallback", "ViECodec::SetUpResampleCallback"},
        {301, encoder, "ViEBase::SetNoStreamFramesSentCB", "ViEBase::SetNoStreamFramesSentCB"},
        {400, decoder, "ViEBase::RecvDecoderFrameChgCallback", "ViEBase::RecvDecoderFrameChgCallback"},
        {401, decoder, "ViECodec::RegisterDecoderIdrRequest", "ViECodec::DeregisterDecoderIdrRequest"},
        {404, decoder, "ViERTP_RTCP::RegisterIDRRequestRec", "ViERTP_RTCP::DeRegisterIDRRequestRec"},
        {407, decoder, "ViECodec::RegisterDecoderFreeze", "ViECodec::DeregisterDecoderFreeze"},
        {408, decoder, "ViEBase::RecvTmmbrCallback", "ViEBase::RecvTmmbrCallback"},
        {409, encoder, "ViEBase::SenderTmmbrCallback", "ViEBase::SenderTmmbrCallback"},
        {410, decoder, "ViECodec::RegisterDecoderPtChg", "ViECodec::DeregisterDecoderPtChg"},
        {411, decoder, "ViEBase::RecvStreamIdChangeCallback", "ViEBase::RecvStreamIdChangeCallback"},
        {412, decoder, "ViEBase::RecvStreamChangeCallback", "ViEBase::RecvStreamChangeCallback"},
        {500, render, "ViERender::RegisterRenderRdrInfoCB", "ViERender::DeRegisterRenderRdrInfoCB"},
        {625, decoder, "ViERTP_RTCP::RegisterJBIsFull", "ViERTP_RTCP::DeRegisterJBIsFull"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Counts are compared with their value just before the call, because the fake core keeps
        // the calls of the earlier cases.
        const int registered = core_.Count(c.registration);
        ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(9, c.type, c.handle, Keep));
        EXPECT_EQ(registered + 1, core_.Count(c.registration));
        if (c.removal == nullptr) {
            // For 101 the length of the whole call list is compared, so an engine call of any name
            // would be noticed, not just an expected one.
            const size_t from = core_.Calls().size();
            EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(9, c.type, c.handle, nullptr));
            EXPECT_EQ(from, core_.Calls().size());
            continue;
        }
        // Read after the registration on purpose. Where both names are equal, the count goes from
        // n to n + 1 by registering and to n + 2 by removing; a value taken earlier would make the
        // check below fail.
        const int removed = core_.Count(c.removal);
        EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(9, c.type, c.handle, nullptr));
        EXPECT_EQ(removed + 1, core_.Count(c.removal));
    }
    // The channel-kept kinds hand the user id, channel and callback over.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(9, 408, decoder, Keep));
    const std::vector<int64_t> args = LastArgs("ViEBase::RecvTmmbrCallback");
    EXPECT_EQ(FakeArg(static_cast<void *>(decoder)), args[0]);
    EXPECT_EQ(9, args[1]);
    EXPECT_EQ(DecChannel(decoder), args[2]);
    EXPECT_EQ(FakeArg(Keep), args[3]);
    // A channel the engine does not know answers its code.
    core_.Script("ViEBase::RecvTmmbrCallback", 12002);
    // The engine's result itself comes back here, with no last error involved, unlike the failed
    // 407 calls in ReplacementAndFailedRemovals.
    EXPECT_EQ(12002U, VME_V_Engine_SetMsgCallback(9, 408, decoder, Keep));
}

// Fetches the observers the API installed, calls them on the core thread as the engine would, and
// checks what reaches the application. The lists are read right after each RunOnCoreThread, so the
// test relies on that call returning once its lambda has run.
TEST_F(MsgTest, PayloadsAsDeliveredOnTheCoreThread)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_CAP_HANDLE capture = CreateCamera();
    VME_V_RENDER_HANDLE render = CreateRender(View(1));

    // Set ahead of the delivery, since Keep reads it at the moment the message arrives.
    g_copy = sizeof(VME_V_CAMERA_CHANGE_INFO);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(11, 100, nullptr, Keep));
    auto *camera = Observer<vme_engine::VideoCaptureDeviceChange>("ViECapture::RegisterCaptureDeviceChange", 0);
    // Zero-initialised, and each strncpy leaves out the last byte, so both names stay terminated.
    vme_engine::VideoCaptureDeviceInfo device{};
    strncpy(device.captureName, "Back", sizeof(device.captureName) - 1);
    strncpy(device.deviceId, "back{cam-1}", sizeof(device.deviceId) - 1);
    device.state = 2;
    core_.RunOnCoreThread([&] {
        camera->OnCapDeviceChangeHandle(device);
        camera->OnCapDeviceChange();
    });
    std::vector<Message> got = Messages();
    // Stops the test here when a message is missing, because the lines below index the list.
    ASSERT_EQ(2U, got.size());
    EXPECT_EQ(core_.CoreThreadId(), got[0].thread);
    const auto *info = reinterpret_cast<const VME_V_CAMERA_CHANGE_INFO *>(got[0].bytes.data());
    EXPECT_STREQ("Back", info->acCaptureName);
    EXPECT_STREQ("back{cam-1}", info->acCaptureID);
    EXPECT_EQ(2, info->iState);
    // The change notice without a device arrives as a message of the same kind with a null
    // payload, so a callback for 100 has to expect null.
    EXPECT_EQ(nullptr, got[1].payload);

    // 103: the code is the pointer's value.
    g_copy = 0;
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(12, 103, nullptr, Keep));
    auto *fail = Observer<vme_engine::CapFailNotify>("ViECapture::RegisterCapFail", 0);
    // These two deliveries are dropped by the clear further down. The 103 message that gets
    // checked comes from the later NotifyDeviceBusy.
    core_.RunOnCoreThread([&] {
        fail->NotifyDeviceBusy(0);
        fail->NotifyCaptureFailedUnknowError(0);
    });
    // 101, 401, 407, 625, 500.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(13, 101, capture, Keep));
    auto *first = Observer<vme_engine::CapFirFrame>("ViECapture::RegisterCapFirFrame", 1);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(14, 401, decoder, Keep));
    auto *idr = Observer<vme_engine::ViEDecoderIDRRequest>("ViECodec::RegisterDecoderIdrRequest", 1);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(15, 407, decoder, Keep));
    auto *freeze = Observer<vme_engine::ViEDecoderFreeze>("ViECodec::RegisterDecoderFreeze", 1);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(16, 625, decoder, Keep));
    auto *full = Observer<vme_engine::ViEJitterBufferIsFull>("ViERTP_RTCP::RegisterJBIsFull", 1);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(17, 500, render, Keep));
    // The observer is the third argument of the render registration, hence index 2.
    auto *size = Observer<vme_engine::RenderRdrCallback>("ViERender::RegisterRenderRdrInfoCB", 2);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_messages.clear();
    }
    // Four bytes suit 407 and 625, whose payloads are read as one 32-bit value. The other kinds in
    // this batch are not copied: 101 has a null payload, and Keep leaves out 103 and 401.
    g_copy = 4;
    // The order of these calls fixes the indexes used below: 103 is got[0], 101 got[1], 401
    // got[2], 407 got[3] and 625 got[4].
    core_.RunOnCoreThread([&] {
        fail->NotifyDeviceBusy(0);
        first->NotifyCapFirFrame();
        idr->DecoderIDRRequest();
        freeze->DecoderFreeze(DecChannel(decoder), 1234);
        full->JitterBufferIsFull(-7);
    });
    // The render record is larger than four bytes, so it needs its own copy size and therefore its
    // own run on the core thread.
    g_copy = sizeof(VME_V_RENDER_SIZE_INFO);
    core_.RunOnCoreThread([&] { size->RenderSizeChange(1280, 720); });
    got = Messages();
    ASSERT_EQ(6U, got.size());
    EXPECT_EQ(12U, got[0].userId);
    EXPECT_EQ(103, got[0].type);
    // The number 101 here is the busy code carried as a pointer value, not the message kind 101.
    // An application must not dereference it.
    EXPECT_EQ(reinterpret_cast<const void *>(uintptr_t{101}), got[0].payload);
    EXPECT_EQ(101, got[1].type);
    EXPECT_EQ(nullptr, got[1].payload);
    EXPECT_EQ(401, got[2].type);
    EXPECT_EQ(static_cast<const void *>(decoder), got[2].payload);
    EXPECT_EQ(407, got[3].type);
    uint32_t freezeTime = 0;
    // The bytes start with the freeze time; of the two arguments passed to DecoderFreeze, the
    // channel is not what the record begins with.
    memcpy(&freezeTime, got[3].bytes.data(), 4);
    EXPECT_EQ(1234U, freezeTime);
    EXPECT_EQ(625, got[4].type);
    int32_t value = 0;
    memcpy(&value, got[4].bytes.data(), 4);
    EXPECT_EQ(-7, value);
    EXPECT_EQ(500, got[5].type);
    EXPECT_EQ(17U, got[5].userId);
    const auto *rendered = reinterpret_cast<const VME_V_RENDER_SIZE_INFO *>(got[5].bytes.data());
    // Height in the upper 16 bits, width in the lower: for 1280 x 720 that is 47185920 + 1280 =
    // 47187200.
    EXPECT_EQ(720U * 65536U + 1280U, rendered->uiSize);
    EXPECT_EQ(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(render)), rendered->ulRenderHandle);
    for (const Message &message : got) {
        EXPECT_EQ(core_.CoreThreadId(), message.thread);
    }
    // 100 and 103 were registered without a handle, so no handle's delete stands for their
    // removal. User id 0 removes them although 11 and 12 registered them.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(0, 100, nullptr, nullptr));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(0, 103, nullptr, nullptr));
}

// The 700 report comes with user id 0 whatever id registered it, while 620 keeps the registered
// id. The second half follows 620 through the two ways it can register in the engine.
TEST_F(MsgTest, EngineWideReportsCarryUserIdZero)
{
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 700, nullptr, Keep));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 701, nullptr, Keep));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 620, nullptr, Keep));
    vme_engine::TraceReport("SEND_PROCESS_TAG", "a report %d", 1);
    core_.RunOnCoreThread([&] { (void)VmeVEngine().bweChangedCallback->OnBWEChanged(900, 0); });
    // The 700 report may arrive after TraceReport has returned, so the test polls: 200 tries of 5
    // ms, about one second at most, ending at the first report. If none comes, the sawReport check
    // below fails.
    for (int tries = 0; tries < 200; ++tries) {
        bool report = false;
        for (const Message &message : Messages()) {
            report = report || message.type == 700;
        }
        if (report) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool sawReport = false;
    bool sawBitrate = false;
    // A fresh copy of the list, so messages that arrived during the polling are checked too.
    for (const Message &message : Messages()) {
        if (message.type == 700) {
            sawReport = true;
            EXPECT_EQ(0U, message.userId);
        }
        if (message.type == 620) {
            sawBitrate = true;
            EXPECT_EQ(77U, message.userId);
        }
    }
    EXPECT_TRUE(sawReport);
    EXPECT_TRUE(sawBitrate);
    // In net-adapt mode 1 the bitrate report also registers through the base.
    ExitCompletely();
    // Set between the exit and the next init, so the new engine comes up in this mode.
    VME_V_Engine_SetNetAdaptMode(1);
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    const int before = core_.Count("ViEBase::RegisterBWEChangedCallback");
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 620, nullptr, Keep));
    EXPECT_EQ(before + 1, core_.Count("ViEBase::RegisterBWEChangedCallback"));
    // Over the RTP stack the estimates come from the receive connection the
    // handle names by its id: the callback is registered with it (without
    // that no estimate ever reached the media layer), and removed the same way.
    core_.ClearCalls();
    // The handle is the connection id 3 stored in a pointer, not an address.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 620, reinterpret_cast<void *>(uintptr_t{3}), Keep));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(77, 620, reinterpret_cast<void *>(uintptr_t{3}), nullptr));
    std::vector<std::vector<int64_t>> registrations;
    // LastArgs would show just the later of the two calls, so the arguments of both are collected
    // from the call list.
    for (const vme_test::FakeCall &call : core_.Calls()) {
        if (call.name == "ViEBase::RegisterConnectionBandwidthNotifyCallback") {
            registrations.push_back(call.args);
        }
    }
    const auto keep = static_cast<int64_t>(reinterpret_cast<intptr_t>(&Keep));
    ASSERT_EQ(2U, registrations.size());
    // In order: the connection id, 1 for the receive direction, the user id and the callback. The
    // removal below repeats the first three and passes 0 as the callback.
    EXPECT_EQ((std::vector<int64_t>{3, 1, 77, keep}), registrations[0]);
    EXPECT_EQ((std::vector<int64_t>{3, 1, 77, 0}), registrations[1]);
    // The calls were cleared above, so zero means that a connection handle takes the place of the
    // base registration instead of adding to it.
    EXPECT_EQ(0, core_.Count("ViEBase::RegisterBWEChangedCallback"));
    // A connection the stack does not have is a failed registration.
    core_.Script("ViEBase::RegisterConnectionBandwidthNotifyCallback", -1);
    EXPECT_NE(0U, VME_V_Engine_SetMsgCallback(77, 620, reinterpret_cast<void *>(uintptr_t{9}), Keep));
}

// Follows the observer slots of one decoder through replacement, refused removal and refused
// registration. The slots used are apObservers[1] for 410, apObservers[2] for 407 and
// apRecvObservers[1] for 625.
TEST_F(MsgTest, ReplacementAndFailedRemovals)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    // 407 twice: the first observer is removed from the engine before the
    // second is registered, and one stays installed.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(1, 407, decoder, Keep));
    // Kept as an address to compare with. The replacement takes the object out of its slot, so it
    // must not be dereferenced afterwards.
    void *firstObserver = Dec(decoder)->apObservers[2];
    size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(2, 407, decoder, Other));
    EXPECT_EQ((std::vector<std::string>{"ViECodec::DeregisterDecoderFreeze", "ViECodec::RegisterDecoderFreeze"}),
              CallsSince(from, {"ViECodec::DeregisterDecoderFreeze", "ViECodec::RegisterDecoderFreeze"}));
    EXPECT_NE(nullptr, Dec(decoder)->apObservers[2]);
    // The engine was given a new object, not the old observer with its callback exchanged.
    EXPECT_NE(FakeArg(firstObserver), LastArgs("ViECodec::RegisterDecoderFreeze")[1]);
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(2, 407, decoder, nullptr));
    EXPECT_EQ(nullptr, Dec(decoder)->apObservers[2]);
    // Removing from an empty slot makes no engine call.
    from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(2, 407, decoder, nullptr));
    EXPECT_EQ(from, core_.Calls().size());

    // Failed removals: 407 keeps its observer and answers the last error;
    // 625 releases it and answers the call's result.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(1, 407, decoder, Keep));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(1, 625, decoder, Keep));
    // The second argument is the call's result and the third the last error. 407 therefore answers
    // 0x1234, its last error, and 625 answers 0x55, its result, with 0x999 appearing nowhere.
    core_.Script("ViECodec::DeregisterDecoderFreeze", -1, 0x1234);
    core_.Script("ViERTP_RTCP::DeRegisterJBIsFull", 0x55, 0x999);
    EXPECT_EQ(0x1234U, VME_V_Engine_SetMsgCallback(1, 407, decoder, nullptr));
    EXPECT_NE(nullptr, Dec(decoder)->apObservers[2]);
    EXPECT_EQ(0x55U, VME_V_Engine_SetMsgCallback(1, 625, decoder, nullptr));
    // The slot is empty even though the engine refused, so the observer can't be removed a second
    // time through this handle.
    EXPECT_EQ(nullptr, Dec(decoder)->apRecvObservers[1]);
    // A failed replacement keeps the old observer and registers nothing.
    const int registered = core_.Count("ViECodec::RegisterDecoderFreeze");
    // The scripted refusal is still in force. Replacing starts with a removal, so it fails with
    // the removal's code before the new registration is tried.
    EXPECT_EQ(0x1234U, VME_V_Engine_SetMsgCallback(1, 407, decoder, Other));
    EXPECT_EQ(registered, core_.Count("ViECodec::RegisterDecoderFreeze"));
    // Cleared so that the later removals, including those made by the decoder's delete, succeed
    // again.
    core_.ClearScript("ViECodec::DeregisterDecoderFreeze");
    core_.ClearScript("ViERTP_RTCP::DeRegisterJBIsFull");
    // A refused registration answers the last error and stays in its slot
    // until the handle goes.
    core_.Script("ViECodec::RegisterDecoderPtChg", -1, 0x4321);
    EXPECT_EQ(0x4321U, VME_V_Engine_SetMsgCallback(1, 410, decoder, Keep));
    // An occupied slot does not prove that the engine accepted the observer: here the registration
    // failed and the slot is filled all the same.
    EXPECT_NE(nullptr, Dec(decoder)->apObservers[1]);
    core_.Script("ViERTP_RTCP::RegisterJBIsFull", -1, 0x4322);
    EXPECT_EQ(0x4322U, VME_V_Engine_SetMsgCallback(1, 625, decoder, Keep));
    EXPECT_NE(std::string::npos, ApiLog().find("Register JBIsFull callback)(iChannelId:" +
                                               std::to_string(DecChannel(decoder)) + ") failed!"));
    // The decoder's delete removes what is left (leak checker watches).
    EXPECT_EQ(0U, VME_V_Decoder_Delete(decoder));
}

TEST_F(MsgTest, BackgroundStatusObserverAndFrameDelivery)
{
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(3, 630, nullptr, Keep));
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(4, 630, nullptr, Keep));
    // Built by hand with user id 8, apart from the registrations above with 3 and 4. The one
    // message with id 8 shows that the observer reports to the callback and id it was constructed
    // with.
    VIEBPAbnormalStatusCBImpl status(Keep, 8);
    g_copy = 4;
    core_.RunOnCoreThread([&] { status.BPAbnormalStatus(3); });
    std::vector<Message> got = Messages();
    ASSERT_EQ(1U, got.size());
    EXPECT_EQ(630, got[0].type);
    EXPECT_EQ(8U, got[0].userId);
    EXPECT_EQ(0U, VME_V_Engine_SetMsgCallback(3, 630, nullptr, nullptr));

    // The render frame observer converts the raw type; the buffer observer
    // hands the application's answer back.
    static VME_V_FRAME delivered;
    static uint64_t deliveredUser = 0;
    int owner = 0;
    RenderCallbackImpl frames(&owner, [](uint64_t user, const VME_V_FRAME *frame) {
        delivered = *frame;
        deliveredUser = user;
    }, 21);
    uint8_t pixels[6] = {};
    // A 2 x 2 picture of raw type 11 needs 2 * 2 * 3 / 2 = 6 bytes. The application sees format
    // 104 instead of 11, and the same pixel pointer, so the data is not copied.
    core_.RunOnCoreThread([&] { (void)frames.OutputRenderCallback({11, 2, 2, pixels, 6}); });
    EXPECT_EQ(21U, deliveredUser);
    EXPECT_EQ(104U, delivered.eFormat);
    EXPECT_EQ(pixels, delivered.pcData);
    EXPECT_EQ(6U, delivered.uiDataLen);
    static int buffer = 0;
    // Answers the buffer just for user id 5, so the check below also proves that the id was passed
    // on.
    GetBufPtrCallbackImpl buffers(5, [](uint64_t user, void *) -> void * { return user == 5 ? &buffer : nullptr; });
    EXPECT_EQ(&buffer, buffers.GetBufPtr(nullptr));
    // Without an application callback the observer answers null instead of calling through the
    // null pointer.
    GetBufPtrCallbackImpl none(5, nullptr);
    EXPECT_EQ(nullptr, none.GetBufPtr(nullptr));
}

}  // namespace
}  // namespace vme_test
