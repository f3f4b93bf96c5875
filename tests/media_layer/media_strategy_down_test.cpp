// Receive bandwidth distribution: the split between a received share and
// the watched windows, the per-window shares (proportional, minimum-fixing
// and dropping), resolution-derived rates, the window list's change test,
// and the data actions that start and end receiving a share.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "media_strategy_fixture.h"

namespace {

using namespace strategy_test;
using Shares_t = std::vector<std::pair<uint32_t, uint32_t>>;

// A maximum or minimum left at 0 lets the strategy derive the rates from the size: 1280x720 then
// counts with 684 to 1710, 640x360 with 288 to 720. The render handle is made from the SSRC, so
// windows of different SSRCs differ in it.
SvcDownWindow Window(uint32_t ssrc, uint32_t width, uint32_t height, uint32_t maxBw = 0, uint32_t minBw = 0,
                     uint32_t sharpness = 0)
{
    SvcDownWindow w{};
    w.ulRender = 0x1000 + ssrc;
    w.uiSsrc = ssrc;
    w.uiWidth = width;
    w.uiHeight = height;
    w.uiMaxBandwidth = maxBw;
    w.uiMinBandwidth = minBw;
    w.bSharpness = sharpness;
    return w;
}

SvcDownStreamList List(const std::vector<SvcDownWindow> &windows, uint32_t disableAdjustRes = 0)
{
    SvcDownStreamList list{};
    for (const SvcDownWindow &w : windows) {
        // The count doubles as the next free slot and no bound is checked, so callers must stay
        // within the array; the longest list built here has 25 windows.
        list.astWindows[list.uiNum++] = w;
    }
    list.bdisableAdjustRes = disableAdjustRes;
    return list;
}

class StrategyDownTest : public StrategyTest {
protected:
    // The strategy writes each window's distributed bandwidth into the list, so tests that read
    // that answer or expect a refusal use this overload.
    uint32_t Watch(SvcDownStreamList *list) { return strategy_->StrategySetAllDownStream(list); }
    // Works on a temporary list, so the written answers are lost. It returns void because
    // ASSERT_EQ needs that, and a refusal ends this helper but not the test.
    void Watch(const std::vector<SvcDownWindow> &windows, uint32_t disableAdjustRes = 0)
    {
        SvcDownStreamList list = List(windows, disableAdjustRes);
        ASSERT_EQ(Watch(&list), 0U);
    }
    // The per-SSRC TMMBR a local TMMBR gives (the last type-5 callback).
    Shares_t Local(uint32_t tmmbr)
    {
        // Callbacks of an earlier list or action would otherwise be taken for the answer to this
        // TMMBR; DataShares() after Local() relies on this too.
        recorder_.calls.clear();
        EXPECT_EQ(strategy_->StrategyUpdateLocalTmmbr(tmmbr), 0U);
        return LastShares();
    }
    // An empty result means either no such callback or a table without entries; the two look alike
    // here.
    Shares_t LastShares() const
    {
        const std::vector<Call> calls = recorder_.Of(MEDIA_STRATEGY_CB_DOWN_TMMBR);
        return calls.empty() ? Shares_t{} : Shares(calls.back().bandwidths);
    }
    std::vector<uint32_t> DataShares() const
    {
        std::vector<uint32_t> out;
        for (const Call &call : recorder_.Of(MEDIA_STRATEGY_CB_DATA_TMMBR)) {
            out.push_back(call.value2);
        }
        return out;
    }
    // The minimum of 64 is built into several expected splits. A maximum of 0 leaves the ceiling
    // unset, and the strategy then applies 682.
    void DataAction(uint32_t action, uint32_t maxBitRate = 0, uint32_t expected = 0)
    {
        StrategyDataShareInfo info{};
        info.uiAction = action;
        info.uiMinDataBitRate = 64;
        info.uiMaxDataBitRate = maxBitRate;
        EXPECT_EQ(strategy_->StrategyDataAction(&info), expected) << "action " << action;
    }
};

TEST_F(StrategyDownTest, RatesFollowTheResolution)
{
    struct Case {
        uint16_t width;
        uint16_t height;
        uint16_t min;
        uint16_t max;
    };
    // The minimum is about two fifths of the maximum, 684 of 1710 or 288 of 720, and is held at
    // 64: 16x16 has a maximum of 0 and still a minimum of 64.
    for (const Case &c : {Case{1280, 720, 684, 1710}, Case{640, 360, 288, 720}, Case{320, 180, 130, 326},
                          Case{160, 90, 64, 159}, Case{1920, 1080, 1539, 3847}, Case{16, 16, 64, 0}}) {
        ResolutionBwEntry entry{};
        entry.usWidth = c.width;
        entry.usHeight = c.height;
        SvcStrategyDown::SvcStrategyReCalcuResMaxMinDatarate(&entry);
        EXPECT_EQ(entry.usMinDataRate, c.min) << c.width << "x" << c.height;
        EXPECT_EQ(entry.usMaxDataRate, c.max) << c.width << "x" << c.height;
    }
}

TEST_F(StrategyDownTest, LocalTmmbrIsSpreadOverTheWatchedWindows)
{
    struct Case {
        const char *what;
        std::vector<SvcDownWindow> windows;
        uint32_t disableAdjustRes;
        uint32_t tmmbr;
        Shares_t want;
    };
    const SvcDownWindow hd = Window(1, 1280, 720);
    const SvcDownWindow sd = Window(2, 640, 360);
    // Configured rates: the first window's minimum is above its share.
    const SvcDownWindow greedy = Window(7, 640, 360, 1000, 900);
    const SvcDownWindow modest = Window(8, 640, 360, 1000, 100);
    // Shares are weighted by the maxima and cut to whole numbers. With 1710 and 720 (sum 2430),
    // 1200 gives 1200*1710/2430 = 844 and 1200*720/2430 = 355, so 1 is left over. A minimum of 900
    // over an even share of 600 fixes that window at 900 and leaves 300. At 800 the minima 684 +
    // 288 = 972 do not fit, so the smaller share becomes 0 and the first window takes the full
    // 800.
    const std::vector<Case> cases = {
        {"one window takes it all", {sd}, 0, 1000, {{2, 1000}}},
        {"100 or less goes to the first", {hd, sd, Window(3, 320, 180)}, 0, 90, {{1, 90}, {2, 0}, {3, 0}}},
        {"proportional to the maxima, above the minima", {hd, sd}, 0, 1200, {{1, 844}, {2, 355}}},
        {"without adjustment: proportional", {greedy, modest}, 1, 1200, {{7, 600}, {8, 600}}},
        {"a share below its minimum is fixed there, the rest spread again", {greedy, modest}, 0, 1200,
         {{7, 900}, {8, 300}}},
        {"below the sum of minima the smallest share is dropped", {hd, sd}, 0, 800, {{1, 800}, {2, 0}}},
        {"windows without SSRC are not watched", {Window(0, 640, 360), sd}, 0, 700, {{2, 700}}},
    };
    for (const Case &c : cases) {
        // A new strategy per case, as windows or a TMMBR held from the case before could change
        // the result.
        Make();
        Watch(c.windows, c.disableAdjustRes);
        EXPECT_EQ(Local(c.tmmbr), c.want) << c.what;
        EXPECT_TRUE(DataShares().empty()) << c.what;
    }
}

TEST_F(StrategyDownTest, ManyFullHdWindowsShareWithoutWrappingTheSums)
{
    // 25 maxima of 3847 sum to 96175, beyond 16 bits: a wrapped sum gave
    // every window three times its share.
    std::vector<SvcDownWindow> windows;
    for (uint32_t i = 1; i <= 25; ++i) {
        windows.push_back(Window(i, 1920, 1080));
    }
    // 40000 over 25 equal windows is 1600 each, above the derived minimum of 1539, so no window is
    // fixed or dropped and both settings must give the same shares. 1599 is allowed for a cut
    // fraction.
    for (uint32_t disable : {0U, 1U}) {
        Make();
        Watch(windows, disable);
        const Shares_t shares = Local(40000);
        ASSERT_EQ(shares.size(), 25U);
        uint32_t sum = 0;
        for (const auto &share : shares) {
            EXPECT_GE(share.second, 1599U) << "disable " << disable;
            EXPECT_LE(share.second, 1600U) << "disable " << disable;
            sum += share.second;
        }
        EXPECT_LE(sum, 40000U) << "disable " << disable;
    }
}

TEST_F(StrategyDownTest, AReceivedShareIsServedFirst)
{
    struct Case {
        const char *what;
        uint32_t maxDataBitRate;
        std::vector<SvcDownWindow> windows;
        uint32_t tmmbr;
        std::vector<uint32_t> data;
        Shares_t video;
    };
    const SvcDownWindow hd = Window(1, 1280, 720);  // demand 1710
    // With hd, from 768 the share gets half, below that 384, or less so that video keeps 64; then
    // its ceiling applies. At 300 that is 300 - 64 = 236, cut to 200 by a ceiling of 200, leaving
    // 100 to video. What video cannot use returns to the share even over its ceiling: 380 gives
    // 200 and 180, but 160x90 takes 159, so the share ends at 221. At 94 both floors hold and the
    // two sum to 128, more than the TMMBR.
    const std::vector<Case> cases = {
        {"ceiling 682 when unset", 0, {hd}, 2000, {682}, {{1, 1318}}},
        {"video limited to the windows' demand", 0, {Window(2, 640, 360)}, 2000, {1280}, {{2, 720}}},
        {"half each from 768", 0, {hd}, 1000, {500}, {{1, 500}}},
        {"a data step of 384", 0, {hd}, 600, {384}, {{1, 216}}},
        {"a video floor of 64", 0, {hd}, 300, {236}, {{1, 64}}},
        {"the share's own ceiling", 1000, {hd}, 2500, {1000}, {{1, 1500}}},
        // A share's ceiling below the steps' data share: the rest is video's.
        {"over the ceiling of 200 at the video floor", 200, {hd}, 300, {200}, {{1, 100}}},
        {"over the ceiling of 300 at the data step", 300, {hd}, 500, {300}, {{1, 200}}},
        {"at the ceiling of 200", 200, {hd}, 264, {200}, {{1, 64}}},
        {"under the ceiling of 200", 200, {hd}, 200, {136}, {{1, 64}}},
        {"twice the ceiling of 200", 200, {hd}, 400, {200}, {{1, 200}}},
        // Over the windows' demand (160x90: 159) the video's rest goes back.
        {"over the ceiling, then over the demand", 200, {Window(3, 160, 90)}, 380, {221}, {{3, 159}}},
        // The share's minimum (64, see DataAction) under the video floor's
        // rest: both at their floors.
        {"the share's minimum under 128", 200, {hd}, 94, {64}, {{1, 64}}},
        {"the share's minimum at 128", 200, {hd}, 128, {64}, {{1, 64}}},
        {"the share's minimum over 128", 200, {hd}, 140, {76}, {{1, 64}}},
        {"no window: all to the share", 0, {}, 500, {500}, {}},
    };
    for (const Case &c : cases) {
        Make();
        Watch(c.windows);
        DataAction(2, c.maxDataBitRate);
        // Setting the windows already raised callbacks; just those of the TMMBR are to be
        // compared.
        recorder_.calls.clear();
        ASSERT_EQ(strategy_->StrategyUpdateLocalTmmbr(c.tmmbr), 0U);
        EXPECT_EQ(DataShares(), c.data) << c.what;
        EXPECT_EQ(LastShares(), c.video) << c.what;
        if (!c.video.empty()) {
            EXPECT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_DATA_TMMBR,
                                                                MEDIA_STRATEGY_CB_DOWN_TMMBR}))
                << c.what << ": the share goes out first";
        }
    }
}

TEST_F(StrategyDownTest, WithoutTmmbrTheVideoBandwidthIsSpread)
{
    // The window gets the full default of 4096 although its own maximum is 720: without a data
    // share, maxima weigh the shares but do not cap them.
    Watch({Window(1, 640, 360)});
    EXPECT_EQ(LastShares(), (Shares_t{{1, 4096}})) << "a new list is spread at once";
    EXPECT_EQ(Local(0), (Shares_t{{1, 4096}}));
    StrategyParamInfo info{};
    // This bandwidth counts while the TMMBR is 0; a TMMBR above 0 takes its place.
    info.uiBweBandwidth = 3000;
    ASSERT_EQ(strategy_->StrategySetParams(&info), 0U);
    EXPECT_EQ(Local(0), (Shares_t{{1, 3000}}));
    EXPECT_EQ(Local(1500), (Shares_t{{1, 1500}}));
    EXPECT_EQ(strategy_->DownForTest().DetectedTmmbr(), 1500U);
}

TEST_F(StrategyDownTest, AnUnchangedListKeepsItsSharesAndSendsNothing)
{
    SvcDownStreamList list = List({Window(1, 1280, 720), Window(2, 640, 360)});
    // No TMMBR is held yet, so 4096 is spread: 4096*1710/2430 = 2882 and 4096*720/2430 = 1213.
    ASSERT_EQ(Watch(&list), 0U);
    (void)Local(1200);
    // The list's answer is written into it; a TMMBR alone leaves the stored
    // windows' answers as the last list had them (4096 spread).
    EXPECT_EQ(list.astWindows[0].uiDistributeBandwidth, 2882U);
    EXPECT_EQ(list.astWindows[1].uiDistributeBandwidth, 1213U);

    recorder_.calls.clear();
    SvcDownStreamList sharper = List({Window(1, 1280, 720, 0, 0, 1), Window(2, 640, 360, 0, 0, 1)});
    ASSERT_EQ(Watch(&sharper), 0U);
    EXPECT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_DOWN_WINDOWS}))
        << "only the sharpness changed";
    EXPECT_EQ(recorder_.calls[0].value2, 2U);
    // This list came in with 0 here, so the stored answers must be written into it even though
    // nothing is spread again.
    EXPECT_EQ(sharper.astWindows[0].uiDistributeBandwidth, 2882U);
    EXPECT_EQ(sharper.astWindows[1].uiDistributeBandwidth, 1213U);

    struct Change {
        const char *what;
        std::vector<SvcDownWindow> windows;
    };
    // Each entry differs from the base list in one respect, so a property missing from the change
    // test shows up by name.
    const std::vector<Change> changes = {
        {"another size", {Window(1, 1280, 720), Window(2, 320, 180)}},
        {"another maximum", {Window(1, 1280, 720), Window(2, 640, 360, 500)}},
        {"another minimum", {Window(1, 1280, 720), Window(2, 640, 360, 0, 100)}},
        {"another SSRC", {Window(1, 1280, 720), Window(3, 640, 360)}},
        {"one window less", {Window(1, 1280, 720)}},
    };
    for (const Change &c : changes) {
        Make();
        // The base list and a TMMBR are held first; the new list must then be spread without
        // waiting for another TMMBR.
        Watch({Window(1, 1280, 720), Window(2, 640, 360)});
        (void)Local(1200);
        recorder_.calls.clear();
        Watch(c.windows);
        EXPECT_EQ(recorder_.Of(MEDIA_STRATEGY_CB_DOWN_TMMBR).size(), 1U) << c.what;
        EXPECT_EQ(strategy_->DownForTest().DetectedTmmbr(), 1200U) << c.what << ": the held TMMBR is spread";
    }
}

TEST_F(StrategyDownTest, WindowListsAreCheckedAndAnnounced)
{
    EXPECT_EQ(Watch(nullptr), 1U);
    SvcDownStreamList tooMany{};
    // One more than the 25 windows accepted above; a refused list raises no callback.
    tooMany.uiNum = 26;
    EXPECT_EQ(Watch(&tooMany), 1U);
    EXPECT_TRUE(recorder_.calls.empty());
    Watch({Window(5, 640, 360)}, 1);
    ASSERT_FALSE(recorder_.calls.empty());
    EXPECT_EQ(recorder_.calls[0].type, MEDIA_STRATEGY_CB_DOWN_WINDOWS);
    EXPECT_EQ(strategy_->DownForTest().DisableAdjustRes(), 1U);
    EXPECT_EQ(strategy_->DownForTest().StoredWindows().uiNum, 1U);
}

TEST_F(StrategyDownTest, DataActionsStartAndEndReceivingAShare)
{
    Watch({Window(1, 1280, 720)});
    (void)Local(1000);

    // Receiving with a TMMBR held: redistributed at once.
    recorder_.calls.clear();
    DataAction(2);
    EXPECT_EQ(DataShares(), (std::vector<uint32_t>{500}));
    EXPECT_EQ(LastShares(), (Shares_t{{1, 500}}));

    // Its end gives the windows the video bandwidth without a share.
    recorder_.calls.clear();
    // The stop also forgets the held TMMBR of 1000, so the spread falls back to the default 4096.
    DataAction(0);
    EXPECT_TRUE(DataShares().empty());
    EXPECT_EQ(LastShares(), (Shares_t{{1, 4096}}));
    EXPECT_EQ(strategy_->DownForTest().DetectedTmmbr(), 0U);

    // An unknown action forgets the last one: the stop that follows
    // redistributes nothing.
    (void)Local(1000);
    DataAction(2);
    // Refused with 1, yet not without effect: the last action becomes 0.
    DataAction(3, 0, 1);
    EXPECT_EQ(strategy_->LastDataAction(), 0U);
    recorder_.calls.clear();
    DataAction(0);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(strategy_->DownForTest().DataState().uiDataState, 0U);

    // Sending the local share changes nothing of the receive split.
    recorder_.calls.clear();
    DataAction(1);
    // While receiving, 1000 would be split into 500 and 500; sending leaves it whole for the
    // window.
    EXPECT_EQ(Local(1000), (Shares_t{{1, 1000}}));
    EXPECT_TRUE(DataShares().empty());
}

}  // namespace
