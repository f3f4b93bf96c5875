// Audio SEI messages: argument checks, the byte and message limiters over a
// test clock, the queue bound, one text per built packet with the sent
// event after a message's last send, received texts as events, and the
// application's bytes copied exactly by their length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_sei.h"
#include "media_layer/common/media_utils.h"

namespace {

using media_test::EventSink;

// At namespace scope because the clock hook takes a plain function pointer, which has no place for
// a context. Tests move time by adding to it.
int64_t g_nowMs = 0;
int64_t TestClock()
{
    return g_nowMs;
}

// Passes the bytes with their size, so no test here relies on a terminating zero.
int32_t Add(const std::string &text, int32_t repeat)
{
    return AddAudioSeiMsg(reinterpret_cast<const uint8_t *>(text.data()), text.size(), repeat);
}

class AudioSeiTest : public ::testing::Test {
protected:
    // The queue, the limiters and the event callback outlive a test, so each test starts by
    // clearing them at a fixed time. Without that, bytes counted by one test would use up the
    // budget of the next.
    void SetUp() override
    {
        g_nowMs = 100000;
        MediaSetClockForTest(&TestClock);
        ClearAudioSeiMsg();
        RTCAudioSetEventCallback(&MediaAudioEventNotify);
    }
    // The callback goes before the queue is cleared, and the test clock is taken out last.
    void TearDown() override
    {
        RTCAudioSetEventCallback(nullptr);
        ClearAudioSeiMsg();
        MediaSetClockForTest(nullptr);
    }
    // One packet built by the engine: the carried text, empty for none.
    std::string Build()
    {
        uint8_t buffer[AUDIO_SEI_BUILD_CAPACITY];
        // The filler is not zero, so the zero checked behind the text must have been written by
        // the build call.
        std::memset(buffer, 0xEE, sizeof(buffer));
        // Far above the largest text, so it cannot be a real length. The callback answers 0 also
        // when nothing waits, and an untouched length is the one way to tell.
        uint32_t length = 0xFFFF;
        EXPECT_EQ(RTCAudioSeiBuildCallBack(buffer, sizeof(buffer), &length), 0);
        if (length == 0xFFFF) {
            return "";
        }
        EXPECT_LE(length, AUDIO_SEI_TEXT_MAX);
        EXPECT_EQ(buffer[length], 0);
        return std::string(reinterpret_cast<const char *>(buffer), length);
    }
    std::vector<std::string> SentEvents() const
    {
        std::vector<std::string> out;
        // The payload is the bare text, so the strings are cut by its size.
        for (const auto &e : sink_.Of(MEDIA_EVENT_A_SEI_SENT)) {
            out.emplace_back(e.payload.begin(), e.payload.end());
        }
        return out;
    }

    EventSink sink_;
};

// One message and the answer it should get. The text is made of length letters.
struct ArgumentCase {
    const char *name;
    size_t length;
    int32_t repeat;
    int32_t result;
};

class AudioSeiArgumentTest : public AudioSeiTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(AudioSeiArgumentTest, RefusesOutOfRangeMessages)
{
    const ArgumentCase &c = GetParam();
    EXPECT_EQ(Add(std::string(c.length, 'a'), c.repeat), c.result);
    // A refused message must not stay in the queue, whatever the error.
    EXPECT_EQ(AudioSeiPending(), c.result == AUDIO_SEI_OK ? 1U : 0U);
}

// The cases sit on both sides of each limit: 500 bytes pass and 501 do not, 10 repeats pass and 11
// do not. A repeat of zero or below answers the same as an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, AudioSeiArgumentTest,
                         ::testing::Values(ArgumentCase{"EmptyText", 0, 1, AUDIO_SEI_ERR_EMPTY},
                                           ArgumentCase{"NoRepeat", 5, 0, AUDIO_SEI_ERR_EMPTY},
                                           ArgumentCase{"NegativeRepeat", 5, -2, AUDIO_SEI_ERR_EMPTY},
                                           ArgumentCase{"TextOf501", 501, 1, AUDIO_SEI_ERR_TOO_LONG},
                                           ArgumentCase{"ElevenRepeats", 5, 11, AUDIO_SEI_ERR_REFUSED},
                                           ArgumentCase{"TextOf500TenTimes", 500, 10, AUDIO_SEI_OK},
                                           ArgumentCase{"OneByteOnce", 1, 1, AUDIO_SEI_OK}),
                         [](const ::testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.name); });

struct ByteLimitCase {
    const char *name;
    size_t counted;  // bytes x repeats already counted in this second
    int32_t result;  // of a 500-byte text repeated 10 times
};

class AudioSeiByteLimitTest : public AudioSeiTest, public ::testing::WithParamInterface<ByteLimitCase> {};

TEST_P(AudioSeiByteLimitTest, FiveThousandMoreBytesFitOnlyUnderTheSecondsBudget)
{
    const ByteLimitCase &c = GetParam();
    // 300 bytes x 10, then single bytes once each (11 sends at most: the
    // message limiter stays out of the way).
    ASSERT_EQ(Add(std::string(300, 'p'), 10), AUDIO_SEI_OK);
    // Each pass adds one byte sent once. For counted = 3001 it runs once, after the 3000 bytes of
    // the first message.
    for (size_t extra = 3000; extra < c.counted; ++extra) {
        ASSERT_EQ(Add("q", 1), AUDIO_SEI_OK);
    }
    // Still inside the same second; with 1000 the budget would be new. The budget is 8000 bytes:
    // 3000 + 5000 just fits, 3001 + 5000 does not. The sends come to 21 at most, below the message
    // limit.
    g_nowMs += 999;
    EXPECT_EQ(Add(std::string(500, 'r'), 10), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioSeiByteLimitTest,
                         ::testing::Values(ByteLimitCase{"ThreeThousandCounted", 3000, AUDIO_SEI_OK},
                                           ByteLimitCase{"ThreeThousandAndOneCounted", 3001, AUDIO_SEI_ERR_REFUSED}),
                         [](const ::testing::TestParamInfo<ByteLimitCase> &info) { return std::string(info.param.name); });

TEST_F(AudioSeiTest, SecondLargeMessageWaitsForTheNextSecond)
{
    ASSERT_EQ(Add(std::string(500, 'a'), 10), AUDIO_SEI_OK);
    // 5000 bytes are counted already, and another 5000 would pass the second's 8000.
    EXPECT_EQ(Add(std::string(500, 'b'), 10), AUDIO_SEI_ERR_REFUSED);
    g_nowMs += 1000;
    EXPECT_EQ(Add(std::string(500, 'c'), 10), AUDIO_SEI_OK);
}

TEST_F(AudioSeiTest, ThirtySendsASecond)
{
    // Three messages of 10 repeats are 30 sends, and repeats count one by one. They come to 150
    // bytes, so the byte limit plays no part in the refusal that follows.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Add("short", 10), AUDIO_SEI_OK);
    }
    EXPECT_EQ(Add("late", 1), AUDIO_SEI_ERR_REFUSED);
    g_nowMs += 1000;
    EXPECT_EQ(Add("late", 1), AUDIO_SEI_OK);
}

TEST_F(AudioSeiTest, QueueTakesNoMoreThanOneHundredAndOne)
{
    for (int i = 0; i < 101; ++i) {
        // 25 sends per second stay below the limit of 30, so no message is refused on its way to
        // the queue bound.
        if (i % 25 == 0) {
            g_nowMs += 1000;  // fresh limiter budget
        }
        std::string text("m");
        text += std::to_string(i);
        ASSERT_EQ(Add(text, 1), AUDIO_SEI_OK) << i;
    }
    // With a new budget, just the full queue can refuse the next message.
    g_nowMs += 1000;
    EXPECT_EQ(Add("one too many", 1), AUDIO_SEI_ERR_REFUSED);
    EXPECT_EQ(AudioSeiPending(), 101U);
    // Messages leave in the order they came.
    EXPECT_EQ(Build(), "m0");
    EXPECT_EQ(Build(), "m1");
}

TEST_F(AudioSeiTest, RepeatCountGivesThatManyPacketsThenOneSentEvent)
{
    ASSERT_EQ(Add("three", 3), AUDIO_SEI_OK);
    ASSERT_EQ(Add("once", 1), AUDIO_SEI_OK);
    EXPECT_EQ(Build(), "three");
    EXPECT_EQ(Build(), "three");
    // The event waits for the last repeat; two of three sends raise nothing.
    EXPECT_TRUE(SentEvents().empty());
    EXPECT_EQ(Build(), "three");
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"three"}));
    EXPECT_EQ(Build(), "once");
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"three", "once"}));
    // Nothing waits: the length is left alone.
    EXPECT_EQ(Build(), "");
    EXPECT_EQ(sink_.Of(MEDIA_EVENT_A_SEI_SENT).size(), 2U);
}

TEST_F(AudioSeiTest, TextThatDoesNotFitUsesUpItsSend)
{
    ASSERT_EQ(Add("12345", 2), AUDIO_SEI_OK);
    // Four bytes cannot take a text of five. The attempt fails, leaves the length alone and still
    // uses up one of the two repeats, so the one Build below is the last send and raises the
    // event.
    uint8_t small[4] = {0};
    uint32_t length = 0;
    EXPECT_EQ(BuildSeiMsg(small, sizeof(small), &length), -1);
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(Build(), "12345");
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"12345"}));
}

TEST_F(AudioSeiTest, ClearEmptiesTheQueueAndTheLimiters)
{
    ASSERT_EQ(Add(std::string(500, 'a'), 10), AUDIO_SEI_OK);
    ClearAudioSeiMsg();
    EXPECT_EQ(AudioSeiPending(), 0U);
    EXPECT_EQ(Build(), "");
    // The clock has not moved, so this passes only because clearing also reset the counted bytes:
    // 5000 + 5000 would be over the budget.
    EXPECT_EQ(Add(std::string(500, 'b'), 10), AUDIO_SEI_OK);
}

// One received length, the parser's answer and whether an event is raised. An empty text is
// accepted with 0 but raises none.
struct ReceiveCase {
    const char *name;
    uint32_t length;
    int32_t result;
    bool raised;
};

class AudioSeiReceiveTest : public AudioSeiTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(AudioSeiReceiveTest, ReceivedTextBecomesEventWithTheSender)
{
    const ReceiveCase &c = GetParam();
    // No terminating zero anywhere: the text is read by its length.
    const std::vector<uint8_t> bytes(600, 'z');
    EXPECT_EQ(ParseSeiMsg(1234567890123ULL, bytes.data(), static_cast<int32_t>(c.length)), c.result);
    const auto events = sink_.Of(MEDIA_EVENT_A_SEI_RECEIVED);
    ASSERT_EQ(events.size(), c.raised ? 1U : 0U);
    if (c.raised) {
        ASSERT_EQ(events[0].payload.size(), sizeof(MediaSeiRecvInfo));
        const auto info = events[0].As<MediaSeiRecvInfo>();
        EXPECT_EQ(info.ulUserNo, 1234567890123ULL);
        // The bytes after the text are also 'z', so copying too many would give a longer string.
        EXPECT_EQ(strnlen(info.message, sizeof(info.message)), c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioSeiReceiveTest,
                         ::testing::Values(ReceiveCase{"EmptyRaisesNothing", 0, 0, false},
                                           ReceiveCase{"OneByte", 1, 0, true},
                                           ReceiveCase{"FiveHundredBytes", 500, 0, true},
                                           ReceiveCase{"FiveHundredAndOneRefused", 501, -1, false}),
                         [](const ::testing::TestParamInfo<ReceiveCase> &info) { return std::string(info.param.name); });

TEST_F(AudioSeiTest, EngineReceiveCallbackRefusesANullText)
{
    EXPECT_EQ(RTCAudioSeiRecvCallBack(nullptr, 5, 1), -1);
    const uint8_t text[] = {'h', 'i'};
    // The callback takes text, length and user number, while ParseSeiMsg takes the user number
    // first.
    EXPECT_EQ(RTCAudioSeiRecvCallBack(text, 2, 1), 0);
    EXPECT_EQ(sink_.Of(MEDIA_EVENT_A_SEI_RECEIVED).size(), 1U);
}

// The application hands bytes and a length: exactly those bytes are sent,
// whether or not a zero follows them.
TEST_F(AudioSeiTest, ApplicationBytesAreSentWholeAndNoMore)
{
    // Longer than the 500 bytes handed over and without a zero, so a copy that looked for the end
    // of a string would take too much.
    std::vector<uint8_t> unterminated(700, 'u');
    EXPECT_EQ(MEDIA_AudioSendAudioSEIMsg(unterminated.data(), 500, 1), 0U);
    EXPECT_EQ(Build(), std::string(500, 'u'));
    const uint8_t longer[] = "abcdefghij";
    EXPECT_EQ(MEDIA_AudioSendAudioSEIMsg(longer, 4, 1), 0U);
    EXPECT_EQ(Build(), "abcd");
    // Out of range: nothing queued, the interface still answers 0.
    EXPECT_EQ(MEDIA_AudioSendAudioSEIMsg(unterminated.data(), 501, 1), 0U);
    EXPECT_EQ(MEDIA_AudioSendAudioSEIMsg(nullptr, 5, 1), 0U);
    // Since the interface answers 0 for refused messages too, the queue count is what shows the
    // refusal.
    EXPECT_EQ(AudioSeiPending(), 0U);
}

}  // namespace
