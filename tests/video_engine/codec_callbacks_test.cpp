// The codec host callbacks: engine set (video allocator, errors only) and
// parameter-set set (process heap, levels up to debug), with the trace
// captured; and the encoder's parameter-set call driven through them.
#include <gtest/gtest.h>

#include <string>

#include "dodada/vl264_encoder.h"
#include "trace_capture.h"
#include "video_engine/coding/codec_callbacks.h"

namespace {

using vme_engine::CodecFree;
using vme_engine::CodecHeapFree;
using vme_engine::CodecHeapMalloc;
using vme_engine::CodecLog;
using vme_engine::CodecMalloc;
using vme_engine::CodecTraceLog;
using vme_test::CapturedLine;
using vme_test::TraceCapture;

// Lines whose text is exactly the message (bare: no head) plus the line feed.
std::vector<CapturedLine> Exactly(const TraceCapture &capture, const std::string &message)
{
    std::vector<CapturedLine> found;
    for (const CapturedLine &line : capture.Lines()) {
        if (line.text == message + "\n") {
            found.push_back(line);
        }
    }
    return found;
}

TEST(CodecCallbacks, AllocatorsReturnNullForZeroAndUsableBlocksOtherwise)
{
    void *user = reinterpret_cast<void *>(static_cast<uintptr_t>(0xAF001AB0U));
    EXPECT_EQ(CodecMalloc(user, 0), nullptr);
    EXPECT_EQ(CodecHeapMalloc(user, 0), nullptr);
    auto *engine = static_cast<uint8_t *>(CodecMalloc(user, 100));
    auto *heap = static_cast<uint8_t *>(CodecHeapMalloc(user, 100));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(heap, nullptr);
    engine[99] = 1;
    heap[99] = 1;
    CodecFree(user, engine);
    CodecHeapFree(user, heap);
    CodecFree(user, nullptr);
    CodecHeapFree(user, nullptr);
}

TEST(CodecCallbacks, EngineLogPassesErrorsOnlyAndTheTraceLogLevelsUpToDebug)
{
    TraceCapture capture(4);
    CodecLog(nullptr, 2, "engine info %d\n", 1);
    CodecLog(nullptr, 1, "engine warning %d\n", 1);
    CodecLog(nullptr, 0, "engine error %d\n", 7);
    CodecTraceLog(nullptr, 2, "heap info %s\n", "x");
    CodecTraceLog(nullptr, 0, "heap error\n");
    CodecTraceLog(nullptr, 3, "heap debug\n");
    CodecTraceLog(nullptr, 4, "heap level four\n");
    CodecTraceLog(nullptr, -1, "heap negative level\n");
    ASSERT_TRUE(capture.Flush());
    EXPECT_TRUE(capture.Matching("engine info").empty());
    EXPECT_TRUE(capture.Matching("engine warning").empty());
    EXPECT_TRUE(capture.Matching("heap level four").empty());
    EXPECT_TRUE(capture.Matching("heap negative level").empty());
    // An error: one line at once (as an error of the argument kind) and one
    // in the module's queue, both the bare text.
    for (const std::string message : {"engine error 7\n", "heap error\n"}) {
        const auto lines = Exactly(capture, message);
        ASSERT_EQ(lines.size(), 2U) << message;
        EXPECT_EQ(lines[0].level, 0);
        EXPECT_EQ(lines[0].queued, 0);
        EXPECT_EQ(lines[1].kind, 4);
        EXPECT_EQ(lines[1].queued, 1);
    }
    const auto info = Exactly(capture, "heap info x\n");
    ASSERT_EQ(info.size(), 1U);
    EXPECT_EQ(info[0].kind, 4);
    EXPECT_EQ(info[0].level, 2);
    const auto debug = Exactly(capture, "heap debug\n");
    ASSERT_EQ(debug.size(), 1U);
    EXPECT_EQ(debug[0].level, 3);
}

TEST(CodecCallbacks, AMessageTooLongToFormatLeavesAnEmptyErrorLine)
{
    TraceCapture capture(4);
    const std::string huge(3000, 'y');
    CodecLog(nullptr, 0, "%s", huge.c_str());
    CodecTraceLog(nullptr, 2, "%s", huge.c_str());
    ASSERT_TRUE(capture.Flush());
    EXPECT_TRUE(capture.Matching("yyyy").empty());
    int emptyErrors = 0;
    int emptyInfo = 0;
    for (const CapturedLine &line : capture.Lines()) {
        if (line.text == "\n") {
            emptyErrors += line.level == 0 ? 1 : 0;
            emptyInfo += line.level == 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(emptyErrors, 2);  // at once and queued
    EXPECT_EQ(emptyInfo, 1);
}

// The parameter-set routine hands the heap set to the encoder, whose fixed
// user data the callbacks ignore; its refusals reach the trace.
TEST(CodecCallbacks, ParameterSetCallRunsOnTheHeapSet)
{
    TraceCapture capture(4);
    IVL264E_SPSPPS_PARAM param{};
    param.eProfile = 66;
    param.iLevelId = 51;
    param.iMaxWidth = 640;
    param.iMaxHeight = 360;
    param.iRefNum = 1;
    param.MallocFxn = CodecHeapMalloc;
    param.FreeFxn = CodecHeapFree;
    param.LogFxn = CodecTraceLog;
    uint8_t buffer[IVL264E_SPSPPS_BUFFER_SIZE];
    int32_t length = 0;
    ASSERT_EQ(IVL264E_GetSpsPps(&param, buffer, &length), 0U);
    EXPECT_GT(length, 8);
    param.iLevelId = 14;
    EXPECT_EQ(IVL264E_GetSpsPps(&param, buffer, &length), 0xF0101000U);
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(Exactly(capture, "IVL264E_GetSpsPps : level_id is 14 ,exceeds the scale!\n").size(), 2U);
    EXPECT_FALSE(Exactly(capture, "RefNum          : 1\n").empty());
}

}  // namespace
