// The frame provider base: registration rules, delivery order and sharing of
// the spare frame and motion level, preferences, deletion notices, and that a
// removed sink gets nothing once its removal returned.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/common/vie_frame_provider_base.h"

using namespace vme_engine;

namespace {

// One entry for each delivery a sink gets. Sinks that share a log append to the same vector, so
// its order is the call order across sinks.
struct Call {
    std::string what;
    const void *sink;
    int motionSeen;
};

// Keeps what the last call handed over, as plain fields without a lock. Just the three atomics at
// the end may be read while another thread delivers; read the rest after that thread is joined.
class RecordingSink : public ViEFrameCallback {
public:
    // The log is borrowed and has to outlive the deliveries; with null, nothing is logged but the
    // fields are still filled.
    explicit RecordingSink(std::vector<Call> *log = nullptr) : log_(log) {}

    void DeliverFrame(int id, VideoFrame &, VideoFrame &spare, int numCSRCs, const uint32_t *csrcs,
                      int *motionLevel) override
    {
        lastId = id;
        lastSpare = &spare;
        spareTypeSeen = spare.videoType;
        csrcCountSeen = numCSRCs;
        csrcsSeen = csrcs;
        // Logged before the write below, so the entry holds the level as it was handed in and not
        // the sink's own value.
        Record("raw", *motionLevel);
        // Acts like a sink that computes the level when no earlier sink has: -1 means not computed
        // yet. With writeMotion left at -1 the level stays untouched.
        if (writeMotion >= 0 && *motionLevel == -1) {
            *motionLevel = writeMotion;
            ++motionComputed;
        }
        frames.fetch_add(1);
        // The test sets this flag after the removal returned, so a delivery that finds it set ran
        // too long or came too late.
        if (removed.load()) {
            afterRemoval.fetch_add(1);
        }
    }
    void DeliverTextureFrame(int, ViETextureFrame *frame, int, const uint32_t *, int *motionLevel) override
    {
        lastRecord = frame;
        Record("texture", *motionLevel);
    }
    void DeliverPixelBufferFrame(int, ViEPixelBufferFrame *frame, int, const uint32_t *, int *motionLevel) override
    {
        lastRecord = frame;
        Record("pixel", *motionLevel);
    }
    void DeliverCodedFrame(int, ViECodedFrame *frame, int, const uint32_t *) override
    {
        lastRecord = frame;
        // Coded deliveries carry no motion level; the 0 is a filler and differs from the -1 that
        // the other kinds start with.
        Record("coded", 0);
    }
    void OnProviderDelay(int, int delay) override { delays.push_back(delay); }
    int GetCallbackParam(int &param) override
    {
        param = callbackParam;
        return 0;
    }
    int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override
    {
        // The sizes are written even when the answer is -1, so a provider that ignored the answer
        // would pick them up and fail the renderer cases.
        width = prefWidth;
        height = prefHeight;
        frameRate = prefFps;
        return prefAnswer;
    }
    void OnProviderDeleted(int id) override { deletedBy.push_back(id); }

    std::vector<Call> *log_;
    // These start values differ from those the tests expect after a delivery, so a sink that was
    // never called can't pass as one that was.
    int lastId = -2;
    VideoFrame *lastSpare = nullptr;
    int spareTypeSeen = 0;
    int csrcCountSeen = -1;
    const uint32_t *csrcsSeen = nullptr;
    const void *lastRecord = nullptr;
    int writeMotion = -1;
    int motionComputed = 0;
    int callbackParam = 0;
    int prefWidth = 0, prefHeight = 0, prefFps = 0, prefAnswer = -1;
    std::vector<int> delays;
    std::vector<int> deletedBy;
    std::atomic<int> frames{0};
    std::atomic<bool> removed{false};
    std::atomic<int> afterRemoval{0};

private:
    void Record(const char *what, int motion)
    {
        if (log_ != nullptr) {
            log_->push_back({what, this, motion});
        }
    }
};

class TestProvider : public ViEFrameProviderBase {
public:
    // 0x1001 is the id the sinks get back with deliveries and with the deletion notice.
    TestProvider() : ViEFrameProviderBase(0x1001, 3) {}
    // Counts the notices; the steps below expect one for each successful registration or removal
    // and none for a refused one.
    int FrameCallbackChanged() override
    {
        ++changes;
        return 0;
    }
    int changes = 0;
};

class FrameProviderTest : public ::testing::Test {
protected:
    bool Saw(const std::string &piece)
    {
        return trace_.WaitFor([&](const vme_test::CapturedLine &line) { return line.text.find(piece) != std::string::npos; });
    }
    vme_test::TraceCapture trace_{4};
};

TEST_F(FrameProviderTest, RegistrationRulesAndChangeNotices)
{
    TestProvider provider;
    RecordingSink a;
    RecordingSink b;
    // The count and changes are totals after the step, not differences. Each step builds on the
    // state the earlier ones left, so the order matters.
    struct Step {
        const char *name;
        // A plain function pointer: the lambdas capture nothing and get the provider and both
        // sinks as arguments.
        int (*op)(TestProvider &, RecordingSink &, RecordingSink &);
        int result;
        int count;
        int changes;
    };
    const Step steps[] = {
        {"null registration", [](TestProvider &p, RecordingSink &, RecordingSink &) { return p.RegisterFrameCallback(1, nullptr); }, -1, 0, 0},
        {"register a", [](TestProvider &p, RecordingSink &x, RecordingSink &) { return p.RegisterFrameCallback(1, &x); }, 0, 1, 1},
        {"a again, other id", [](TestProvider &p, RecordingSink &x, RecordingSink &) { return p.RegisterFrameCallback(2, &x); }, -1, 1, 1},
        {"remove unknown b", [](TestProvider &p, RecordingSink &, RecordingSink &y) { return p.DeregisterFrameCallback(&y); }, -1, 1, 1},
        {"null removal", [](TestProvider &p, RecordingSink &, RecordingSink &) { return p.DeregisterFrameCallback(nullptr); }, -1, 1, 1},
        {"register b", [](TestProvider &p, RecordingSink &, RecordingSink &y) { return p.RegisterFrameCallback(3, &y); }, 0, 2, 2},
        {"remove a", [](TestProvider &p, RecordingSink &x, RecordingSink &) { return p.DeregisterFrameCallback(&x); }, 0, 1, 3},
        {"remove a again", [](TestProvider &p, RecordingSink &x, RecordingSink &) { return p.DeregisterFrameCallback(&x); }, -1, 1, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.result, step.op(provider, a, b));
        EXPECT_EQ(step.count, provider.NumberOfFrameCallbacks());
        EXPECT_EQ(step.changes, provider.changes);
    }
    EXPECT_EQ(std::vector<int>{0}, a.delays);  // told once, with delay 0
    EXPECT_EQ(std::vector<int>{0}, b.delays);
    EXPECT_FALSE(provider.IsFrameCallbackRegistered(&a));
    EXPECT_TRUE(provider.IsFrameCallbackRegistered(&b));
    EXPECT_FALSE(provider.IsFrameCallbackRegistered(nullptr));
    EXPECT_TRUE(Saw("already registered"));
    EXPECT_TRUE(Saw("not found"));
    // The sinks were declared after the provider and are destroyed before it, so b must be removed
    // here, or the provider would notify a dead object at its end.
    provider.DeregisterFrameCallback(&b);
}

TEST_F(FrameProviderTest, DeliveriesGoInAddressOrderAndShareSpareFrameAndMotionLevel)
{
    // The sinks outlive the provider: a check that ends the test early
    // leaves them registered, and the provider tells them of its end.
    std::vector<Call> log;
    // Elements of one array have a defined address order, so sinks[0] is surely the lower one; two
    // separate locals would give no such promise.
    auto sinks = std::make_unique<RecordingSink[]>(2);
    TestProvider provider;
    VideoFrame frame;
    provider.DeliverFrame(frame);  // nobody registered: nothing to call

    RecordingSink &low = sinks[0];
    RecordingSink &high = sinks[1];
    low.log_ = &log;
    high.log_ = &log;
    // The two levels differ so that the log shows who computed: a wrong order would give -1 for
    // high and then 4 for low.
    low.writeMotion = 3;
    high.writeMotion = 4;
    ASSERT_EQ(0, provider.RegisterFrameCallback(1, &high));  // registered first, called second
    ASSERT_EQ(0, provider.RegisterFrameCallback(2, &low));

    const uint32_t csrcs[2] = {7, 8};
    provider.DeliverFrame(frame, 2, csrcs);
    provider.DeliverFrame(frame);
    // The sinks store the record's address and never read through it, so an int can stand in for
    // all three frame types.
    int record = 0;
    provider.DeliverTextureFrame(reinterpret_cast<ViETextureFrame *>(&record));
    provider.DeliverPixelBufferFrame(reinterpret_cast<ViEPixelBufferFrame *>(&record));
    provider.DeliverCodedFrame(reinterpret_cast<ViECodedFrame *>(&record));

    // Five deliveries to two sinks make ten entries. Texture and pixel show -1 twice because these
    // sinks write no level there.
    const std::vector<std::pair<std::string, std::pair<const void *, int>>> expected = {
        {"raw", {&low, -1}},  {"raw", {&high, 3}},  // the first sink computed, the second reused
        {"raw", {&low, -1}},  {"raw", {&high, 3}},  // each delivery starts again from -1
        {"texture", {&low, -1}}, {"texture", {&high, -1}}, {"pixel", {&low, -1}}, {"pixel", {&high, -1}},
        {"coded", {&low, 0}}, {"coded", {&high, 0}},
    };
    // Must end the test on a mismatch, since the loop below indexes expected by the log's length.
    ASSERT_EQ(expected.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, log[i].what);
        EXPECT_EQ(expected[i].second.first, log[i].sink);
        EXPECT_EQ(expected[i].second.second, log[i].motionSeen);
    }
    // Two raw deliveries: low found -1 both times and computed, while high found 3 both times and
    // did not.
    EXPECT_EQ(2, low.motionComputed);
    EXPECT_EQ(0, high.motionComputed);
    EXPECT_EQ(0x1001, low.lastId);
    EXPECT_EQ(&record, static_cast<const void *>(low.lastRecord));
    // One spare frame for the provider's life, empty and of no type.
    ASSERT_NE(nullptr, low.lastSpare);
    EXPECT_EQ(low.lastSpare, high.lastSpare);
    EXPECT_EQ(kVideoFrameTypeUnset, low.spareTypeSeen);
    EXPECT_EQ(nullptr, low.lastSpare->Buffer());
    EXPECT_EQ(0, low.csrcCountSeen);  // the last raw delivery passed none
    provider.DeregisterFrameCallback(&low);
    provider.DeregisterFrameCallback(&high);
}

TEST_F(FrameProviderTest, PreferencesAndCallbackParamTakeFieldMaxima)
{
    struct Pref {
        int answer, width, height, fps, param;
    };
    struct Case {
        const char *name;
        std::vector<Pref> sinks;
        int width, height, fps, param;
    };
    // Each field has its own maximum: 640x480 at 30 and 1280x720 at 15 give 1280x720 at 30, which
    // neither sink asked for. Sinks answering -1 don't count for the size and rate. In the last
    // case the param is 0, the larger of -3 and 0.
    const Case cases[] = {
        {"no sinks", {}, 0, 0, 0, 0},
        {"renderers only", {{-1, 1920, 1080, 60, 0}, {-1, 640, 480, 30, 0}}, 0, 0, 0, 0},
        {"two encoders", {{0, 640, 480, 30, 1}, {0, 1280, 720, 15, 5}}, 1280, 720, 30, 5},
        {"encoder and renderer", {{0, 320, 240, 10, -3}, {-1, 1920, 1080, 60, 0}}, 320, 240, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointer because a sink contains atomics and can't be moved when the vector
        // grows; its registered address must also stay the same.
        std::vector<std::unique_ptr<RecordingSink>> sinks;  // outlive the provider
        TestProvider provider;
        for (const Pref &p : c.sinks) {
            sinks.push_back(std::make_unique<RecordingSink>());
            sinks.back()->prefAnswer = p.answer;
            sinks.back()->prefWidth = p.width;
            sinks.back()->prefHeight = p.height;
            sinks.back()->prefFps = p.fps;
            sinks.back()->callbackParam = p.param;
            ASSERT_EQ(0, provider.RegisterFrameCallback(0, sinks.back().get()));
        }
        // Starting from -1 proves that the provider writes the outputs, even where the expected
        // result is 0.
        int w = -1, h = -1, fps = -1, param = -1;
        EXPECT_EQ(0, provider.GetPreferedFrameSettings(w, h, fps));
        provider.GetMaxCallbackParam(param);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        EXPECT_EQ(c.fps, fps);
        EXPECT_EQ(c.param, param);
        for (auto &sink : sinks) {
            provider.DeregisterFrameCallback(sink.get());
        }
    }
}

TEST_F(FrameProviderTest, DestroyingTellsRemainingSinks)
{
    // Declared outside the block, so they are alive when the provider ends at the closing brace
    // and can be checked afterwards.
    RecordingSink a;
    RecordingSink b;
    RecordingSink gone;
    {
        TestProvider provider;
        provider.RegisterFrameCallback(1, &a);
        provider.RegisterFrameCallback(2, &b);
        provider.RegisterFrameCallback(3, &gone);
        provider.DeregisterFrameCallback(&gone);
    }
    EXPECT_EQ(std::vector<int>{0x1001}, a.deletedBy);
    EXPECT_EQ(std::vector<int>{0x1001}, b.deletedBy);
    EXPECT_TRUE(gone.deletedBy.empty());
    // The 2 stands for a and b, as gone was removed before. The text must match the logged line
    // letter for letter, spelling included.
    EXPECT_TRUE(Saw("FramCallbacks still exist when Provider deleted 2"));
}

// Stops and joins a test's worker thread when the scope ends, so a failed
// assertion that leaves the test early does not destroy a joinable thread.
class StopAndJoin {
public:
    // Keeps references to both, so it must be declared after the flag and the thread in order to
    // be destroyed before them.
    StopAndJoin(std::atomic<bool> &stop, std::thread &thread) : stop_(stop), thread_(thread) {}
    ~StopAndJoin() { Finish(); }
    StopAndJoin(const StopAndJoin &) = delete;
    StopAndJoin &operator=(const StopAndJoin &) = delete;
    // May be called early and again by the destructor: after the first join the thread is no
    // longer joinable, so the second call just sets the flag again.
    void Finish()
    {
        // The flag must be set before the join, or the worker's loop would go on and the join
        // would never return.
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::atomic<bool> &stop_;
    std::thread &thread_;
};

TEST_F(FrameProviderTest, RemovedSinkGetsNothingOnceRemovalReturned)
{
    RecordingSink stays;  // the sinks outlive the provider
    RecordingSink leaves;
    TestProvider provider;
    ASSERT_EQ(0, provider.RegisterFrameCallback(1, &stays));
    ASSERT_EQ(0, provider.RegisterFrameCallback(2, &leaves));
    std::atomic<bool> stop{false};
    // The thread uses the provider and the flag by reference. The guard below is destroyed first,
    // so the thread has ended before either goes away.
    std::thread producer([&] {
        VideoFrame frame;
        while (!stop.load()) {
            provider.DeliverFrame(frame);
        }
    });
    StopAndJoin producerGuard(stop, producer);
    // Waits bounded by time, not by a number of turns: on a loaded machine
    // the producer may not be scheduled for a long while after it was made.
    ASSERT_TRUE(vme_test::WaitUntil([&] { return leaves.frames.load() >= 50; }, 30))
        << "frames reached the leaving sink: " << leaves.frames.load();
    // Runs while the producer is still delivering, so the removal can meet a delivery in progress;
    // that overlap is what this test is about.
    ASSERT_EQ(0, provider.DeregisterFrameCallback(&leaves));
    // Set after the removal returned and not before, or a delivery that was still allowed to
    // finish would be counted as an error.
    leaves.removed.store(true);
    // Taken after the removal, so the 200 further frames all give a late call to the removed sink
    // its chance to show up.
    const int staysAtRemoval = stays.frames.load();
    EXPECT_TRUE(vme_test::WaitUntil([&] { return stays.frames.load() >= staysAtRemoval + 200; }, 30))
        << "frames after the removal: " << stays.frames.load() - staysAtRemoval;
    // Joined before the final checks, so no delivery can still raise afterRemoval once it has been
    // read.
    producerGuard.Finish();
    EXPECT_GE(stays.frames.load(), staysAtRemoval + 200);
    EXPECT_EQ(0, leaves.afterRemoval.load());
    provider.DeregisterFrameCallback(&stays);
}

}  // namespace
