// CABAC set-up around CTUs with a crafted slice: under wavefronts each row
// after the first restores the states stored after the row's second CTB
// and restarts the arithmetic decoder after the previous substream; a
// picture one CTB wide initialises the states at every row instead; without
// wavefronts the states and the arithmetic code run on across rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabac_bins.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_cabac_ctu.h"
#include "h265/syntax/h265d_decoder.h"
#include "hevc_writer.h"

namespace {

using h265_test::CabacBins;
using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

// All bins use one context slot, so a single state byte shows whether the states were reset,
// restored or carried over.
constexpr int kBinsPerCtb = 40;
constexpr int kSlot = 2;  // split_cu_flag, condL = condA = 0

TEST(H265CabacCtu, WavefrontRowsAndCarriedStates)
{
    struct Case {
        int width;
        bool wpp;
    };
    // With 64-sample CTBs, the widths give rows of three CTBs or one, and the height of 192 gives
    // three rows.
    for (const Case tc : {Case{176, true}, Case{64, true}, Case{176, false}}) {
        SCOPED_TRACE(std::to_string(tc.width) + (tc.wpp ? " wpp" : ""));
        hw::Vps vps;
        hw::Sps sps;
        sps.width = tc.width;
        sps.height = 192;
        hw::Pps pps;
        pps.wpp = tc.wpp;
        hw::Slice idr;
        idr.nal.type = 19;
        idr.slice_type = 2;
        idr.slice_qp_delta = 4;  // SliceQpY 30
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        // Decoding a real IDR picture first leaves the decoder with active parameter sets and
        // slice values, which CabacInit and SaveStates then work from.
        ASSERT_EQ(host.DecodeAU(hw::Concat({hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps),
                                            hw::WriteSlice(idr, sps, pps)})),
                  kH265Ok)
            << host.AllLogs();
        H265D_DECODER *dec = host.Dec();
        const int widthCtbs = dec->pstCurSPS->PicWidthInCtbsY;
        const int ctbs = widthCtbs * dec->pstCurSPS->PicHeightInCtbsY;
        // Skewed bins per CTB; the coder follows the same state rules.
        std::mt19937 random(static_cast<uint32_t>(tc.width));
        std::vector<std::vector<int>> bins(static_cast<size_t>(ctbs));
        CabacBins coder(0, 30);
        std::vector<uint8_t> stored;
        for (int ts = 0; ts < ctbs; ++ts) {
            // The first row needs nothing here, as the coder's constructor has already set the
            // initial states.
            if (tc.wpp && ts % widthCtbs == 0 && ts > 0) {
                if (widthCtbs == 1) {
                    coder.ResetStates();
                } else {
                    coder.SetStates(stored);
                }
            }
            for (int i = 0; i < kBinsPerCtb; ++i) {
                // Even CTBs code about 90% ones and odd CTBs about 10%. In a row of three, the
                // second CTB therefore pulls the state the opposite way from the third, and
                // restoring the row's final state by mistake would show.
                const int bin = static_cast<int>(random() % 10 < static_cast<uint32_t>(ts % 2 == 0 ? 9 : 1));
                bins[static_cast<size_t>(ts)].push_back(bin);
                coder.Decision(kSlot, bin);
            }
            // In a picture one CTB wide the remainder is always 0, so nothing is stored and the
            // reset branch above is taken instead.
            if (tc.wpp && ts % widthCtbs == 1) {
                stored = coder.States();
            }
            const bool rowEnd = ts % widthCtbs == widthCtbs - 1;
            if (ts == ctbs - 1) {
                coder.EndSubstream();  // end_of_slice_segment_flag 1
            } else {
                coder.Terminate(0);  // end_of_slice_segment_flag 0
                // Without wavefronts no flush happens at a row end; the arithmetic code runs on to
                // the last CTB.
                if (tc.wpp && rowEnd) {
                    coder.EndSubstream();  // end_of_subset_one_bit
                }
            }
        }
        // The slice data after the header's alignment byte.
        std::vector<uint8_t> data = {0x80};
        const std::vector<uint8_t> code = coder.Bytes();
        data.insert(data.end(), code.begin(), code.end());
        // The decoder's own bit reader is pointed at the crafted bytes, so data has to outlive the
        // decoding loop below.
        bsInit(&dec->stBs, data.data(), static_cast<int32_t>(data.size()));
        H265D_CABAC cabac{};
        const H265D_CABAC fresh = [&] {
            H265D_CABAC c{};
            CabacStateInit(&c, 0, 30);
            return c;
        }();
        uint8_t afterSecond = 0;
        for (int ts = 0; ts < ctbs; ++ts) {
            SCOPED_TRACE(ts);
            // Called before every CTB, also in the middle of a row, where the bins below decode
            // correctly only if states and arithmetic code carry on undisturbed.
            CabacInit(dec, &cabac, ts);
            if (tc.wpp && ts % widthCtbs == 0) {
                // Rows after the first expect the state kept from the second CTB of the row above;
                // the first row, and each row of a one-CTB picture, expects the initial state.
                EXPECT_EQ(cabac.states[kSlot], widthCtbs == 1 || ts == 0 ? fresh.states[kSlot] : afterSecond);
            }
            for (int i = 0; i < kBinsPerCtb; ++i) {
                // Stops at the first mismatch, since one wrong bin puts the arithmetic decoder out
                // of step for those after it.
                ASSERT_EQ(decode_decision(&cabac, &cabac.states[kSlot]), bins[static_cast<size_t>(ts)][static_cast<size_t>(i)]) << i;
            }
            SaveStates(dec, &cabac, ts);
            if (ts % widthCtbs == 1) {
                afterSecond = cabac.states[kSlot];
            }
            const bool rowEnd = ts % widthCtbs == widthCtbs - 1;
            if (ts == ctbs - 1) {
                EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
            } else {
                ASSERT_EQ(decode_end_of_slice_flag(&cabac), 0);
                // Terminating bins are read in the order they were coded: the slice end flag 0,
                // then the 1 that closes the row's substream.
                if (tc.wpp && rowEnd) {
                    ASSERT_EQ(decode_end_of_sub_stream_one_bit(&cabac), 1);
                }
            }
        }
        EXPECT_LE(cabac.cursor, data.data() + data.size());
    }
}

}  // namespace
