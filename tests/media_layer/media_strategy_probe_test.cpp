// The send bandwidth probe on a scripted timer whose ticks the test fires:
// its states, the rise by a fifth up to twice the channel bandwidth, the
// stop on a falling remote TMMBR, forwarding; its place in the strategy
// (started by the parameters, resumed and paused by requests, its timer
// stopped and awaited before the strategy goes, also on the runtime's
// timer); and the CPU adapter started and stopped with the local share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_strategy_fixture.h"
#include "support/kavo_timer.h"

namespace {

using namespace strategy_test;
using Reports = std::vector<std::pair<uint32_t, uint32_t>>;

// A timer service whose ticks the test fires and whose stops complete when
// the test says so (or at once).
class ScriptedTimer : public StrategyTimer {
public:
    // Create still logs its event before it returns null, so a failed attempt shows up in
    // Events().
    bool failCreate = false;
    bool failStart = false;
    // Holds back the confirmation of an awaited stop: Stop returns 0 at once, but the done
    // function runs only when the test calls CompleteStop().
    bool deferDone = false;

    void *Create(KAVO_TimerCallback callback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("create");
        if (failCreate) {
            return nullptr;
        }
        callback_ = callback;
        // A handle is just a distinct non-null address inside handles_; the ints are never read.
        // The ninth creation gets the first address again.
        return &handles_[created_++ % 8];
    }
    int32_t Start(void *, uint32_t periodMs, uint64_t param) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("start " + std::to_string(periodMs));
        param_ = param;
        // A failed start leaves running_ false, so Fire() does nothing afterwards, although the
        // parameter has been stored.
        running_ = !failStart;
        return failStart ? 1 : 0;
    }
    int32_t Stop(void *, KAVO_TimerDoneFn done, void *doneArg) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(done != nullptr ? "stop awaited" : "stop");
        running_ = false;
        if (done != nullptr && deferDone) {
            // There is room for one pending confirmation; a second deferred stop would overwrite
            // the first.
            done_ = done;
            doneArg_ = doneArg;
            return 0;
        }
        if (done != nullptr) {
            // Runs with mutex_ held, so the done function must not call back into this timer: the
            // mutex is not recursive.
            done(doneArg);
        }
        return 0;
    }
    int32_t Free(void *) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("free");
        running_ = false;
        return 0;
    }
    // One tick as the timer task runs it.
    void Fire()
    {
        // The callback and its parameter are copied under the lock and called after it is
        // released, because a tick may itself stop and free the timer. Both of those calls take
        // mutex_ and would deadlock if it were still held here.
        KAVO_TimerCallback callback = nullptr;
        uint64_t param = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_) {
                return;
            }
            callback = callback_;
            param = param_;
        }
        callback(param);
    }
    // A tick the timer task had already taken when a stop was asked for.
    void FireAfterStop()
    {
        // Unlike Fire(), this does not look at running_. It works because Stop and Free leave
        // callback_ and param_ in place, and it needs an earlier successful Create, without which
        // the callback is null.
        KAVO_TimerCallback callback = nullptr;
        uint64_t param = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            callback = callback_;
            param = param_;
        }
        callback(param);
    }
    void CompleteStop()
    {
        KAVO_TimerDoneFn done = nullptr;
        void *arg = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = done_;
            arg = doneArg_;
            // Cleared so that a second CompleteStop() cannot confirm the same stop twice.
            done_ = nullptr;
        }
        if (done != nullptr) {
            done(arg);
        }
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so a test can poll the log while another thread is
        // still adding to it.
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    KAVO_TimerCallback callback_ = nullptr;
    uint64_t param_ = 0;
    // True only between a successful Start and the next Stop or Free; it decides whether Fire()
    // delivers a tick.
    bool running_ = false;
    KAVO_TimerDoneFn done_ = nullptr;
    void *doneArg_ = nullptr;
    int handles_[8] = {};
    int created_ = 0;
};

class ProbeTest : public ::testing::Test {
protected:
    ProbeTest() { probe_.StrategySetBandwidthDetectCb(&reports_, &Report); }

    // Appends without a lock: in these tests the ticks come from Fire(), which runs the callback
    // on the test's own thread.
    static void Report(void *user, uint32_t tmmbr, uint32_t flowCtrl)
    {
        static_cast<Reports *>(user)->emplace_back(tmmbr, flowCtrl);
    }
    Reports Take()
    {
        Reports out;
        // The swap empties reports_, so each expectation sees just the reports made since the
        // previous Take().
        out.swap(reports_);
        return out;
    }

    // Declared before probe_, so it is built first and is still there when the probe is destroyed.
    ScriptedTimer timer_;
    CRTCStrategyBandWidthDetect probe_{timer_, nullptr};
    Reports reports_;
};

TEST_F(ProbeTest, RisesByAFifthUntilTwiceTheChannelBandwidth)
{
    probe_.SetChannelBandwidth(1000);
    ASSERT_EQ(probe_.StartDetect(), 0U);
    EXPECT_EQ(probe_.Status(), kDetectPaused);
    // The timer already runs after StartDetect; it is the paused state that makes this tick do
    // nothing.
    timer_.Fire();
    EXPECT_TRUE(Take().empty()) << "a paused probe's tick does nothing";
    ASSERT_EQ(probe_.ResumeDetect(), 0U);
    // The resume reports by itself, before any tick, with the probing value still equal to the
    // channel bandwidth.
    EXPECT_EQ(Take(), (Reports{{1000, 1000}}));
    for (int i = 0; i < 4; ++i) {
        timer_.Fire();
    }
    // Each pair is (TMMBR, probing value). The value grows by a fifth in whole numbers: 1000,
    // 1200, 1440, 1728, then 2073 from 2073.6. The limit is tested before the rise, so 1728, still
    // below 2000, is raised once more and ends above it.
    EXPECT_EQ(Take(), (Reports{{1000, 1200}, {1000, 1440}, {1000, 1728}, {1000, 2073}}));
    timer_.Fire();
    // The closing report carries 0 in place of a probing value, while the probe itself keeps 2073,
    // as the restart below shows.
    EXPECT_EQ(Take(), (Reports{{1000, 0}})) << "2073 is at least twice 1000: stopped";
    EXPECT_EQ(probe_.Status(), kDetectStopped);
    EXPECT_FALSE(probe_.HasTimer());
    // A stop made from within the tick passes no done function, so it is logged as "stop" and not
    // as "stop awaited".
    EXPECT_EQ(timer_.Events(), (std::vector<std::string>{"create", "start 4000", "stop", "free"}));
    timer_.Fire();
    EXPECT_TRUE(Take().empty());

    // A stopped probe starts again with a new timer; its values stay.
    ASSERT_EQ(probe_.StartDetect(), 0U);
    EXPECT_EQ(probe_.FlowCtrlBandwidth(), 2073U);
    // The four events above plus a second "create" and "start 4000".
    EXPECT_EQ(timer_.Events().size(), 6U);
}

TEST_F(ProbeTest, AFallingRemoteTmmbrStopsTheNextTick)
{
    probe_.SetChannelBandwidth(1000);
    ASSERT_EQ(probe_.StartDetect(), 0U);
    ASSERT_EQ(probe_.ResumeDetect(), 0U);
    (void)Take();
    probe_.UpdateDetectInfo(1000);
    probe_.UpdateDetectInfo(800);
    EXPECT_TRUE(Take().empty()) << "while probing the tick acts on it";
    // LastTmmbr() is the value before the newest one. The next tick finds 800 below 1000 and stops
    // the probe instead of raising its value.
    EXPECT_EQ(probe_.LastTmmbr(), 1000U);
    timer_.Fire();
    EXPECT_EQ(Take(), (Reports{{800, 0}}));
    EXPECT_EQ(probe_.Status(), kDetectStopped);
}

TEST_F(ProbeTest, RemoteTmmbrOutsideProbingIsForwardedAtOnce)
{
    probe_.UpdateDetectInfo(700);
    EXPECT_EQ(Take(), (Reports{{700, 0}})) << "stopped";
    probe_.SetChannelBandwidth(500);
    ASSERT_EQ(probe_.StartDetect(), 0U);
    // The 700 heard while stopped wins over the channel bandwidth of 500, which would otherwise be
    // the starting value.
    EXPECT_EQ(probe_.CurTmmbr(), 700U) << "a known TMMBR is kept at the start";
    probe_.UpdateDetectInfo(900);
    EXPECT_EQ(Take(), (Reports{{900, 0}})) << "paused";
    EXPECT_EQ(probe_.FlowCtrlBandwidth(), 900U) << "a larger TMMBR raises the probing value";
}

TEST_F(ProbeTest, StateChangesFollowTheirRules)
{
    // Without a started probe both requests are refused, and they neither create a timer nor
    // report anything.
    EXPECT_EQ(probe_.ResumeDetect(), kDetectFail);
    EXPECT_EQ(probe_.PauseDetect(), kDetectFail);
    EXPECT_EQ(probe_.Status(), kDetectStopped);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(timer_.Events().empty());

    probe_.SetChannelBandwidth(800);
    ASSERT_EQ(probe_.StartDetect(), 0U);
    EXPECT_EQ(probe_.StartDetect(), 0U);
    EXPECT_EQ(probe_.Status(), kDetectPaused) << "a second start keeps the state";
    ASSERT_EQ(probe_.ResumeDetect(), 0U);
    EXPECT_EQ(probe_.StartDetect(), 0U);
    EXPECT_EQ(probe_.Status(), kDetectProbing);
    EXPECT_EQ(probe_.ResumeDetect(), 0U) << "resuming a probing probe";
    EXPECT_EQ(probe_.PauseDetect(), 0U);
    EXPECT_EQ(probe_.Status(), kDetectPaused);
    EXPECT_EQ(timer_.Events(), (std::vector<std::string>{"create", "start 4000"})) << "one timer";
}

TEST_F(ProbeTest, ATimerThatCannotRunLeavesTheProbeStopped)
{
    timer_.failCreate = true;
    EXPECT_EQ(probe_.StartDetect(), kDetectFail);
    EXPECT_EQ(probe_.Status(), kDetectStopped);
    timer_.failCreate = false;
    timer_.failStart = true;
    EXPECT_EQ(probe_.StartDetect(), kDetectFail);
    EXPECT_FALSE(probe_.HasTimer());
    // The first attempt ends at "create". The second gets a handle, fails to start and frees it;
    // no "stop" appears because the timer never ran.
    EXPECT_EQ(timer_.Events(), (std::vector<std::string>{"create", "create", "start 4000", "free"}));
}

// ---- The probe in the strategy ----

class StrategyProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        strategy_ = std::make_unique<Strategy>(codec_, timer_);
        ASSERT_EQ(strategy_->Strategy_RegisterCallBack(this, &Callback), 0U);
    }
    static uint32_t Callback(void *user, uint32_t type, StrategyCbParam *param)
    {
        auto *self = static_cast<StrategyProbeTest *>(user);
        if (type == MEDIA_STRATEGY_CB_UP_LAYERS) {
            // Reading the probe's state inside the callback records what it was at the moment the
            // layers changed, which lets a test check the order of the two.
            self->layerCalls_.emplace_back(param->uiValue, self->strategy_->ProbeForTest().Status());
        }
        return 0;
    }
    void StartProbe(uint32_t encodeBandwidth)
    {
        StrategyParamInfo info{};
        info.uiEncodeBandwidth = encodeBandwidth;
        info.uiPFrameType = kPFrameBigLittle;
        // This flag is what makes StrategySetParams start the probe; it stays paused until a
        // request with layers arrives.
        info.bNetworkDetect = 1;
        ASSERT_EQ(strategy_->StrategySetParams(&info), 0U);
    }

    ScriptedCodec codec_;
    ScriptedTimer timer_;
    // Declared after codec_ and timer_ so that it is destroyed before them: its destructor still
    // stops and frees the timer.
    std::unique_ptr<Strategy> strategy_;
    // (total bandwidth, probe state) of each new layer set.
    std::vector<std::pair<uint32_t, uint32_t>> layerCalls_;
};

TEST_F(StrategyProbeTest, RequestsResumeAndAnEmptyOnePausesBeforeTheEncodersStop)
{
    StartProbe(1500);
    CRTCStrategyBandWidthDetect &probe = strategy_->ProbeForTest();
    EXPECT_EQ(probe.Status(), kDetectPaused);
    EXPECT_EQ(probe.ChannelBandwidth(), 1500U);
    const SvcUpStreamRequest request = Request("1", {Row(1, 640, 360, 0)});
    ASSERT_EQ(strategy_->StrategySetAllUpStream(&request), 0U);
    EXPECT_EQ(probe.Status(), kDetectProbing);
    EXPECT_EQ(strategy_->UpForTest().FlowCtrlBandwidth(), 1500U) << "the resume's report reached the up strategy";

    timer_.Fire();
    // One tick raises 1500 by a fifth to 1800, well below the limit of 3000.
    EXPECT_EQ(strategy_->UpForTest().FlowCtrlBandwidth(), 1800U) << "a tick's rise reaches it too";

    const SvcUpStreamRequest none = Request("2", {});
    (void)strategy_->StrategySetAllUpStream(&none);
    ASSERT_FALSE(layerCalls_.empty());
    // A total of 0 seen together with the paused state proves the order: had the layers been
    // cleared first, the callback would have recorded a probing probe.
    EXPECT_EQ(layerCalls_.back(), (std::pair<uint32_t, uint32_t>{0, kDetectPaused}))
        << "the probe was paused when all encoders stopped";
}

TEST_F(StrategyProbeTest, RemoteTmmbrGoesThroughTheProbe)
{
    // The probe was never started here, so it passes the value on at once instead of keeping it
    // for a tick.
    ASSERT_EQ(strategy_->StrategyUpdateRemoteTmmbr(800), 0U);
    EXPECT_EQ(strategy_->UpForTest().RemoteTmmbr(), 800U);
    EXPECT_EQ(strategy_->ProbeForTest().CurTmmbr(), 800U);
}

TEST_F(StrategyProbeTest, DestructionAwaitsTheTimersStopWithoutHoldingTheLock)
{
    StartProbe(1000);
    const SvcUpStreamRequest request = Request("1", {Row(1, 640, 360, 0)});
    ASSERT_EQ(strategy_->StrategySetAllUpStream(&request), 0U);
    // Set only now, just before the destruction, so that the destructor's stop stays unconfirmed
    // until CompleteStop().
    timer_.deferDone = true;
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        strategy_.reset();
        gone = true;
    });
    // Wait until the destructor asked for its stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log is never empty here, since starting the probe added "create" and "start 4000", so
    // back() is valid. The deadline turns a stop that is never asked for into a failed assertion
    // instead of an endless loop.
    while (timer_.Events().back() != "stop awaited" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(timer_.Events().back(), "stop awaited");
    EXPECT_FALSE(gone.load()) << "the stop is not confirmed yet";
    timer_.CompleteStop();
    destroyer.join();
    EXPECT_TRUE(gone.load());
    // "free" comes last: the handle is released only after the stop has been confirmed.
    EXPECT_EQ(timer_.Events(), (std::vector<std::string>{"create", "start 4000", "stop awaited", "free"}));
}

TEST_F(StrategyProbeTest, ATickDueDuringDestructionStillRunsWhole)
{
    StartProbe(1000);
    const SvcUpStreamRequest request = Request("1", {Row(1, 640, 360, 0)});
    ASSERT_EQ(strategy_->StrategySetAllUpStream(&request), 0U);
    timer_.deferDone = true;
    // The test needs a pointer it can use while the delete is under way; strategy_.reset() would
    // set strategy_ to null before the destructor runs.
    Strategy *strategy = strategy_.release();
    std::thread destroyer([strategy] { delete strategy; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (timer_.Events().back() != "stop awaited" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(timer_.Events().back(), "stop awaited");
    // The timer task may still fire a tick that was due when the stop was
    // asked for: it takes the strategy's lock (the waiting destructor does
    // not hold it) and acts on a whole strategy.
    timer_.FireAfterStop();
    // 1000 raised by a fifth: the late tick went all the way through to the up strategy. This must
    // be read before CompleteStop(), which lets the destructor finish and the object go.
    EXPECT_EQ(strategy->UpForTest().FlowCtrlBandwidth(), 1200U);
    timer_.CompleteStop();
    destroyer.join();
}

TEST(StrategyRuntimeProbeTest, TheRuntimesTimerIsStoppedAndFreedBeforeTheStrategyGoes)
{
    ScriptedCodec codec;
    // Taken before the strategy exists, so the time measured below covers its whole life,
    // including the destructor's wait.
    const auto begin = std::chrono::steady_clock::now();
    {
        Strategy strategy(codec);
        StrategyParamInfo info{};
        info.uiEncodeBandwidth = 1000;
        info.bNetworkDetect = 1;
        ASSERT_EQ(strategy.StrategySetParams(&info), 0U);
        // Without a running timer the destructor would have nothing to wait for, and the time
        // check below would prove nothing.
        ASSERT_TRUE(strategy.ProbeForTest().HasTimer());
        const SvcUpStreamRequest request = Request("1", {Row(1, 640, 360, 0)});
        (void)strategy.StrategySetAllUpStream(&request);
    }
    // The timer task confirmed the stop within its next pass, not after the
    // wait's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(kDetectStopWaitMs));
    (void)KAVO_StopTimerTask();
}

// ---- The CPU adapter ----

TEST_F(StrategyTest, TheLocalShareStartsAndStopsTheCpuAdapterAndChangesNoEncoder)
{
    const CpuAdapterStrategy &cpu = Up().CpuAdapter();
    EXPECT_EQ(cpu.RegisteredEntry(), nullptr);
    StrategyDataShareInfo share{1, 64, 1500, 15, 15};
    ASSERT_EQ(strategy_->StrategyDataAction(&share), 0U);
    EXPECT_EQ(cpu.ShareSlot().bEnable, 1U);
    // The fourth value of the share becomes levelbegin: 15 here, 3 in the stop that follows.
    EXPECT_EQ(cpu.ShareSlot().levelbegin, 15);
    EXPECT_EQ(cpu.ShareSlot().level1, 1);
    EXPECT_EQ(cpu.ShareSlot().level2, 3);
    EXPECT_EQ(cpu.RegisteredUser(), &Up());
    EXPECT_NE(cpu.RegisteredEntry(), nullptr);

    share = {0, 64, 0, 3, 0};
    ASSERT_EQ(strategy_->StrategyDataAction(&share), 0U);
    EXPECT_EQ(cpu.ShareSlot().bEnable, 0U);
    EXPECT_EQ(cpu.ShareSlot().levelbegin, 3);
    EXPECT_EQ(cpu.VideoSlot().bEnable, 0U) << "the video slot is never written";
    EXPECT_TRUE(recorder_.calls.empty()) << "no layer, rate or bandwidth changed";

    // A stop without a share sent before leaves the slot as it was.
    share = {0, 64, 0, 9, 0};
    ASSERT_EQ(strategy_->StrategyDataAction(&share), 0U);
    // The adapter was already stopped, so the call succeeds but its 9 is not stored, and the 3 of
    // the previous stop remains.
    EXPECT_EQ(cpu.ShareSlot().levelbegin, 3);
}

TEST(CpuAdapterTest, SlotsAndRegistrationAreChecked)
{
    CpuAdapterStrategy cpu;
    EXPECT_EQ(cpu.CpuAdapterStrategyRegisterCallBack(&cpu, nullptr), 1U);
    // The refused registration stored nothing, not even the valid user pointer that came with the
    // null function.
    EXPECT_EQ(cpu.RegisteredUser(), nullptr);
    EXPECT_EQ(cpu.CpuAdapterStrategySetAdapterParams(0, nullptr), 1U);
    const CpuAdapterParams params{1, 2, 3, 4};
    EXPECT_EQ(cpu.CpuAdapterStrategySetAdapterParams(0, &params), 0U);
    // An item number without a slot is still answered with 0, so the return value does not tell
    // whether anything was stored.
    EXPECT_EQ(cpu.CpuAdapterStrategySetAdapterParams(7, &params), 0U);
    EXPECT_EQ(cpu.VideoSlot().level1, 4);
    EXPECT_EQ(cpu.ShareSlot().bEnable, 0U) << "item 7 stores nothing";
}

}  // namespace
