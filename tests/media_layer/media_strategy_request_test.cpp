// Watch requests through the facade: protocol prescreening, repeated
// requests, when the encoders are reconfigured (callback 0), the answer to
// the watchers (callback 3) and the capture-width path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_strategy_fixture.h"

namespace {

using namespace strategy_test;

class StrategyRequestTest : public StrategyTest {
protected:
    // The result alone does not tell a repeat from a refusal: in the tests below both return 1,
    // and a request that is worked out returns 0. A repeat raises the response callback and a
    // refusal raises nothing, so check recorder_ along with the result.
    uint32_t Send(const SvcUpStreamRequest &request) { return strategy_->StrategySetAllUpStream(&request); }

    // Three layers, one per class, as most watchers ask them.
    SvcUpStreamRequest ThreeLayers(const std::string &seqNo) const
    {
        // The fourth value of a row is the asked bandwidth. With 0 the strategy picks it: these
        // rows are answered with 1024, 640 and 195.
        return Request(seqNo, {Row(1, 1280, 720, 0), Row(2, 640, 360, 0), Row(3, 320, 180, 0)});
    }
};

// The part of a response row that the tests compare as a whole. Stream id, frame rate and class
// are left out and checked on their own where they matter.
struct Answer {
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t bandwidth;
    uint16_t status;
    // EXPECT_EQ on two vectors of Answer compares element by element with this operator, so a
    // field added to the struct must be added here too or it goes unchecked.
    bool operator==(const Answer &other) const
    {
        return ssrc == other.ssrc && width == other.width && height == other.height &&
               bandwidth == other.bandwidth && status == other.status;
    }
};

// Lets gtest print readable rows when a comparison fails. It has to stay in the namespace of
// Answer, where argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const Answer &a)
{
    return out << "{ssrc " << a.ssrc << ", " << a.width << "x" << a.height << ", bw " << a.bandwidth << ", status "
               << a.status << "}";
}

// Copies the first uiTableNum rows in table order, so a comparison also fixes the number and the
// order of the answered rows.
std::vector<Answer> Answers(const SvcUpStreamRequest &response)
{
    std::vector<Answer> answers;
    for (uint32_t i = 0; i < response.stTable.uiTableNum; ++i) {
        const SvcRawResolutionRow &row = response.stTable.astRows[i];
        answers.push_back({row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth, row.usStatus});
    }
    return answers;
}

TEST_F(StrategyRequestTest, NewRequestIsAnsweredAndReconfiguresTheEncoders)
{
    StrategyParamInfo info{};
    // This range comes back in the layers callback below. It is set before the request because the
    // layers are published while Send runs.
    info.uiSsrcStart = 500;
    info.uiSsrcEnd = 600;
    info.uiPFrameType = kPFrameBigLittle;
    ASSERT_EQ(strategy_->StrategySetParams(&info), 0U);
    ASSERT_EQ(Send(ThreeLayers("seq-1")), 0U);
    // 4096 is above the spreading limit: no per-layer bandwidths.
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE, MEDIA_STRATEGY_CB_UP_LAYERS}));
    const SvcUpStreamRequest &rsp = recorder_.calls[0].response;
    EXPECT_STREQ(rsp.ucSeqNo, "seq-1");
    EXPECT_EQ(Answers(rsp),
              (std::vector<Answer>{{1, 1280, 720, 1024, 0}, {2, 640, 360, 640, 0}, {3, 320, 180, 195, 0}}));
    EXPECT_EQ(rsp.stTable.astRows[0].usFrameRate, 20);
    EXPECT_EQ(rsp.stTable.astRows[0].enClass, 3U);
    EXPECT_EQ(rsp.stTable.astRows[1].ulStreamId, 1002U);
    const Call &layers = recorder_.calls[1];
    // The value of the layers callback is the sum of the layer bandwidths, here 1024 + 640 + 195 =
    // 1859.
    EXPECT_EQ(layers.value, 1024U + 640U + 195U);
    EXPECT_EQ(layers.layers.uiLayerNum, 3U);
    EXPECT_EQ(layers.layers.uiSsrcStart, 500U);
    EXPECT_EQ(layers.layers.uiSsrcEnd, 600U);
    EXPECT_EQ(layers.layers.bDisableAdjustRes, 0U);
    EXPECT_EQ(layers.layers.astLayers[0].uiTableNum, 2U);  // 720 and 540, above the next layer
    EXPECT_EQ(layers.layers.astLayers[1].uiTableNum, 2U);
    EXPECT_EQ(layers.layers.astLayers[2].uiTableNum, 1U);
    EXPECT_EQ(Layers(Up().RawChosenTable()),
              (std::vector<Layer>{{1, 1280, 720, 1024}, {2, 640, 360, 640}, {3, 320, 180, 195}}));
}

TEST_F(StrategyRequestTest, RepeatedRequestIsAnsweredFromTheLastLayers)
{
    // 1920x1080 is answered by a 1280x720 layer: the repeat finds no chosen
    // layer of the asked size and answers 100.
    const SvcUpStreamRequest request = Request("a", {Row(1, 1920, 1080, 0), Row(2, 640, 360, 0)});
    ASSERT_EQ(Send(request), 0U);
    // Drops the callbacks of the first request, so that the list below holds those of the repeat
    // alone.
    recorder_.calls.clear();
    SvcUpStreamRequest again = request;
    std::strcpy(again.ucSeqNo, "b");
    // The sequence number is no part of the comparison: "b" after "a" with the same rows is still
    // a repeat. The encoders keep their layers, so no layers callback follows.
    EXPECT_EQ(Send(again), 1U);
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE}));
    EXPECT_STREQ(recorder_.calls[0].response.ucSeqNo, "b");
    EXPECT_EQ(Answers(recorder_.calls[0].response),
              (std::vector<Answer>{{1, 1920, 1080, 100, 0}, {2, 640, 360, 640, 0}}));

    // The same rows with another bdisableAdjustRes are worked out anew.
    recorder_.calls.clear();
    SvcUpStreamRequest fixed = request;
    fixed.bdisableAdjustRes = 1;
    EXPECT_EQ(Send(fixed), 0U);
    EXPECT_EQ(Up().EncAdjustRes(), 1U);
    EXPECT_EQ(recorder_.Of(MEDIA_STRATEGY_CB_UP_LAYERS).size(), 1U);
}

TEST_F(StrategyRequestTest, UnchangedLayersWithoutSequenceRaiseNothing)
{
    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    recorder_.calls.clear();
    // Different rows (a bandwidth of the 320x180 range) that lead to the
    // same layers.
    SvcUpStreamRequest same = Request("", {Row(1, 1280, 720, 0), Row(2, 640, 360, 0), Row(3, 320, 180, 190)});
    // 0 and not 1: the changed bandwidth of the third row means this is no repeat. The request is
    // worked out in full and stays silent only because the layers come out the same and there is
    // no sequence number to answer.
    EXPECT_EQ(Send(same), 0U);
    EXPECT_TRUE(recorder_.calls.empty());
    // With a sequence number it is answered and the encoders get the layers
    // again.
    SvcUpStreamRequest numbered = Request("2", {Row(1, 1280, 720, 0), Row(2, 640, 360, 0), Row(3, 320, 180, 185)});
    // The bandwidth of 185 differs from the 190 sent just before. With 190 again the rows would
    // match the last request, and the repeat path would answer without raising the layers.
    EXPECT_EQ(Send(numbered), 0U);
    EXPECT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE, MEDIA_STRATEGY_CB_UP_LAYERS}));
    // A new layer set without a sequence number is published.
    recorder_.calls.clear();
    EXPECT_EQ(Send(Request("", {Row(1, 1280, 720, 0), Row(3, 320, 180, 0)})), 0U);
    EXPECT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE, MEDIA_STRATEGY_CB_UP_LAYERS}));
    EXPECT_STREQ(recorder_.calls[0].response.ucSeqNo, "");
}

TEST_F(StrategyRequestTest, PrescreenSettlesTheProtocols)
{
    // One request with the outcome expected of it; protocols holds one entry per row, in row
    // order, as they stand after prescreening.
    struct Case {
        const char *what;
        bool h265Available;
        std::vector<SvcRawResolutionRow> rows;
        // In the cases below this is 2 when both protocols remain, 1 when all rows stay H.265, and
        // 0 when every row ends as H.264.
        uint32_t watch;
        uint32_t tableType;
        std::vector<uint32_t> protocols;
    };
    const uint32_t h264 = kSvcProtocolH264;
    const uint32_t h265 = kSvcProtocolH265;
    // In a mixed request the last H.264 row decides whether the H.265 row is kept. With H.264 rows
    // of 1080 and then 360 the 360 counts, so the H.265 1080 row stays; with the 1080 row alone it
    // is turned into H.264.
    const std::vector<Case> cases = {
        {"hybrid: H.264 720 and H.265 1080", true, {Row(1, 1280, 720, 0, h264), Row(2, 1920, 1080, 0, h265)}, 2, 0,
         {h264, h265}},
        {"the last H.264 row is 1080", true, {Row(1, 1920, 1080, 0, h264), Row(2, 1920, 1080, 0, h265)}, 0, 0,
         {h264, h264}},
        {"an earlier H.264 1080 row does not count", true,
         {Row(1, 1920, 1080, 0, h264), Row(2, 1920, 1080, 0, h265), Row(3, 640, 360, 0, h264)}, 2, 0,
         {h264, h265, h264}},
        {"H.265 below 1080 next to H.264", true, {Row(1, 1280, 720, 0, h264), Row(2, 1280, 720, 0, h265)}, 0, 0,
         {h264, h264}},
        {"hybrid needs H.265", false, {Row(1, 1280, 720, 0, h264), Row(2, 1920, 1080, 0, h265)}, 0, 0,
         {h264, h264}},
        {"all H.265 with H.265", true, {Row(1, 1280, 720, 0, h265), Row(2, 640, 360, 0, h265)}, 1, 1, {h265, h265}},
        {"all H.265 without H.265", false, {Row(1, 1280, 720, 0, h265), Row(2, 640, 360, 0, h265)}, 0, 0,
         {h264, h264}},
    };
    for (const Case &c : cases) {
        // Must be in place before the request is sent: the last two cases ask the same rows and
        // differ in this flag alone.
        codec_.h265Available = c.h265Available;
        Make();
        // The assertion ends the whole test at the first request that fails, while the
        // expectations below let the remaining cases run. The case text tells which one it was.
        ASSERT_EQ(Send(Request("1", c.rows)), 0U) << c.what;
        EXPECT_EQ(Up().WatchProtocolType(), c.watch) << c.what;
        EXPECT_EQ(Up().ResolutionTableType(), c.tableType) << c.what;
        std::vector<uint32_t> protocols;
        for (uint32_t i = 0; i < Up().LastRequest().uiTableNum; ++i) {
            // The stored request holds the protocols after prescreening, not as they were sent:
            // H.265 rows read back as H.264 when H.265 is not available.
            protocols.push_back(Up().LastRequest().astRows[i].enProtocolType);
        }
        EXPECT_EQ(protocols, c.protocols) << c.what;
    }
}

TEST_F(StrategyRequestTest, PrescreenRefusesUnknownProtocolsAndClearsLtrfOfAllRows)
{
    // One unknown protocol, the 7 of the second row, refuses the whole request, although the first
    // row is valid.
    EXPECT_EQ(Send(Request("1", {Row(1, 1280, 720, 0), Row(2, 640, 360, 0, 7)})), 1U);
    EXPECT_TRUE(recorder_.calls.empty());
    // A refused request is not stored, so it cannot become the one that later requests are
    // compared with.
    EXPECT_EQ(Up().LastRequest().uiTableNum, 0U);

    ASSERT_EQ(Send(Request("2", {Row(1, 1280, 720, 0, kSvcProtocolH264, 5, 1),
                                 Row(2, 640, 360, 0, kSvcProtocolH264, 5, 0)})),
              0U);
    EXPECT_EQ(Up().LastRequest().astRows[0].bEnableLtrf, 0U);
    EXPECT_EQ(Up().LastRequest().astRows[1].bEnableLtrf, 0U);
    // Kept as a copy, since a reference into a vector returned by value would dangle. at(0) throws
    // when the callback was never raised, which fails the test instead of reading past the end.
    const Call layers = recorder_.Of(MEDIA_STRATEGY_CB_UP_LAYERS).at(0);
    EXPECT_EQ(layers.layers.astLayers[0].bEnableLtrf, 0U);
}

TEST_F(StrategyRequestTest, HybridRequestKeepsItsH265LayerInTheMediaTable)
{
    codec_.h265Available = true;
    Make();
    ASSERT_EQ(Send(Request("1", {Row(1, 640, 360, 0), Row(2, 1920, 1080, 0, kSvcProtocolH265)})), 0U);
    const Call layers = recorder_.Of(MEDIA_STRATEGY_CB_UP_LAYERS).at(0);
    ASSERT_EQ(layers.layers.uiLayerNum, 2U);
    // The layers do not follow the order of the request: SSRC 2 was asked second, yet its larger
    // picture comes first here.
    EXPECT_EQ(layers.layers.astLayers[0].uiSsrc, 2U);
    EXPECT_EQ(layers.layers.astLayers[0].enProtocolType, kSvcProtocolH265);
    EXPECT_EQ(layers.layers.astLayers[1].enProtocolType, kSvcProtocolH264);
}

TEST_F(StrategyRequestTest, RowWithoutChosenLayerIsAnsweredAsNotSent)
{
    // Two rows of one size: the second SSRC gets no layer of its own.
    ASSERT_EQ(Send(Request("1", {Row(1, 640, 360, 0), Row(2, 640, 360, 0)})), 0U);
    const Call rsp = recorder_.Of(MEDIA_STRATEGY_CB_UP_RESPONSE).at(0);
    // The row without a layer keeps its asked size in the answer, with bandwidth 0 and status 1.
    // The table still has one row for each asked row.
    EXPECT_EQ(Answers(rsp.response), (std::vector<Answer>{{1, 640, 360, 640, 0}, {2, 640, 360, 0, 1}}));
    EXPECT_EQ(rsp.response.stTable.astRows[1].ulStreamId, 1002U);
}

TEST_F(StrategyRequestTest, RequestWithoutAnyLayerStopsAllEncoders)
{
    // Gives the encoders layers first, so that the next request really takes something away.
    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    recorder_.calls.clear();
    // Fixed classes, class 3 asked of a size smaller than every class-3 row.
    ASSERT_EQ(Send(Request("2", {Row(1, 100, 56, 0, kSvcProtocolH264, 3), Row(2, 90, 50, 0, kSvcProtocolH264, 3)},
                           1)),
              0U);
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE, MEDIA_STRATEGY_CB_UP_LAYERS}));
    EXPECT_EQ(Answers(recorder_.calls[0].response),
              (std::vector<Answer>{{1, 100, 56, 0, 1}, {2, 90, 50, 0, 1}}));
    EXPECT_EQ(recorder_.calls[1].value, 0U);
    EXPECT_EQ(recorder_.calls[1].layers.uiLayerNum, 0U);
    // The flag sent with the request reaches the encoders even when there is no layer to go with
    // it.
    EXPECT_EQ(recorder_.calls[1].layers.bDisableAdjustRes, 1U);
    EXPECT_EQ(Up().RawChosenTable().uiTableNum, 0U);
}

TEST_F(StrategyRequestTest, EmptyRequestClosesAllEncodersAndASecondOneIsARepeat)
{
    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    recorder_.calls.clear();
    ASSERT_EQ(Send(Request("", {})), 0U);
    // Unlike the request above, whose rows found no layer, this one has no rows and no sequence
    // number, and raises no response.
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_LAYERS}));
    EXPECT_EQ(recorder_.calls[0].value, 0U);
    EXPECT_EQ(recorder_.calls[0].layers.uiLayerNum, 0U);
    EXPECT_EQ(Up().RawChosenTable().uiTableNum, 0U);
    EXPECT_EQ(Up().LastRequest().uiTableNum, 0U);
    recorder_.calls.clear();
    // The stored request is now the empty one, so this equals it. A repeat is answered even
    // without a sequence number, here with a table of no rows.
    EXPECT_EQ(Send(Request("", {})), 1U);
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_RESPONSE}));
    EXPECT_EQ(recorder_.calls[0].response.stTable.uiTableNum, 0U);
}

TEST_F(StrategyRequestTest, UnterminatedSequenceTextIsReadWithinItsBuffer)
{
    SvcUpStreamRequest request = ThreeLayers("");
    // Done after ThreeLayers, which fills in the text. No terminator is left anywhere in the
    // buffer, so only its size can end the read.
    std::memset(request.ucSeqNo, 'x', sizeof(request.ucSeqNo));
    ASSERT_EQ(Send(request), 0U);
    const Call rsp = recorder_.Of(MEDIA_STRATEGY_CB_UP_RESPONSE).at(0);
    EXPECT_EQ(std::string(rsp.response.ucSeqNo), std::string(128, 'x'));
}

TEST_F(StrategyRequestTest, CaptureWidthChangeRecomputesTheLastRequest)
{
    // No request yet: success without any callback.
    EXPECT_EQ(strategy_->StrategyUpdateSvcUpStream(), 0U);
    EXPECT_TRUE(recorder_.calls.empty());

    // Each pair is a width and the expected result. The order matters, as each width is judged
    // against those before it. The first 640 has nothing to differ from and gives 0, then 1280
    // gives 1. A width of 0 is no change and does not replace the remembered one: 1280 after it
    // still gives 0, and 640 then gives 1.
    const std::vector<std::pair<uint32_t, uint32_t>> widths = {{0, 0}, {640, 0}, {640, 0}, {1280, 1}, {0, 0},
                                                               {1280, 0}, {640, 1}};
    for (const auto &[width, changed] : widths) {
        EXPECT_EQ(strategy_->StrategyJudgeUpdateSvcUpStream(width), changed) << width;
    }

    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    recorder_.calls.clear();
    // The same layers come out: the watchers are not answered again.
    EXPECT_EQ(strategy_->StrategyUpdateSvcUpStream(), 0U);
    EXPECT_TRUE(recorder_.calls.empty());
    // A lower encode bandwidth changes the layers: both are raised, and
    // below 4032 the per-layer bandwidths follow.
    SetEncodeBandwidth(1500);
    EXPECT_EQ(strategy_->StrategyUpdateSvcUpStream(), 0U);
    // The recorder was last cleared before SetEncodeBandwidth, so this list covers that call as
    // well as the recomputation.
    EXPECT_EQ(recorder_.Types(),
              (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_BANDWIDTH, MEDIA_STRATEGY_CB_UP_RESPONSE,
                                     MEDIA_STRATEGY_CB_UP_LAYERS, MEDIA_STRATEGY_CB_UP_BANDWIDTH}));
    // The recomputed answer belongs to no new request, so it does not carry the "1" of the last
    // one.
    EXPECT_STREQ(recorder_.Of(MEDIA_STRATEGY_CB_UP_RESPONSE).at(0).response.ucSeqNo, "");
    strategy_->StrategyUpdateCameraCapability(640, 360, 15);
}

}  // namespace
