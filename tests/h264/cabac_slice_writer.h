// Arithmetic-coded slice data for crafted CABAC slices, made with the
// encoder's coder on the shared context initialisation values: I slices of
// I_PCM macroblocks (every sample one value), P slices of P_Skip
// macroblocks, each macroblock followed by end_of_slice_flag.
#ifndef DODADA_TESTS_H264_CABAC_SLICE_WRITER_H
#define DODADA_TESTS_H264_CABAC_SLICE_WRITER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "h264/common/cabac_context_init.h"
#include "h264/encoder/cabac_coder.h"

namespace h264_test {

struct CabacSliceData {
    dodada::h264::CabacCoder coder{};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);

    // Contexts of an I slice (iSlice) or a P slice of cabac_init_idc idc at
    // SliceQPY qp.
    CabacSliceData(bool iSlice, int idc, int qp)
    {
        namespace h = dodada::h264;
        const int8_t(*mn)[2] = iSlice ? h::CABAC_CONTEXT_INIT_I : h::CABAC_CONTEXT_INIT_PB[idc];
        for (int i = 0; i < h::kCabacContexts; ++i) {
            coder.state[i] = h::VL264E_CabacInitState(mn[i][0], mn[i][1], qp);
        }
        h::VL264E_CabacEncodeInit(&coder, bytes.data(), bytes.data() + bytes.size());
    }
    void Decision(int ctx, int bin) { dodada::h264::VL264E_CabacEncodeDecision(&coder, ctx, bin); }
    void Bypass(int bin) { dodada::h264::VL264E_CabacEncodeBypass(&coder, bin); }
    // end_of_slice_flag; the last one flushes the coder.
    void EndOfSlice(bool last)
    {
        dodada::h264::VL264E_CabacEncodeTerminal(&coder, last ? 1 : 0);
        if (last) {
            dodada::h264::VL264E_CabacEncodeFlush(&coder);
        }
    }
    // mb_type I_PCM (bin 0 at ctxIdx 3 + inc, or 17 in P slices, then the
    // terminating bin), the samples and the coder's restart behind them.
    void Pcm(int bin0Ctx, uint8_t sample)
    {
        namespace h = dodada::h264;
        Decision(bin0Ctx, 1);
        h::VL264E_CabacEncodeTerminal(&coder, 1);
        h::VL264E_CabacEncodeFlush(&coder);
        std::memset(coder.ptr, sample, 384);
        h::VL264E_CabacEncodeInit(&coder, coder.ptr + 384, bytes.data() + bytes.size());
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(bytes.data(), static_cast<const uint8_t *>(coder.ptr)); }
};

// A slice of count macroblocks from firstMb in a picture widthMbs wide:
// I_PCM of one sample value (I slices) or P_Skip (P slices).
inline std::vector<uint8_t> PcmOrSkipSliceData(bool iSlice, int idc, int qp, int widthMbs, int firstMb, int count,
                                               uint8_t sample = 128)
{
    CabacSliceData d(iSlice, idc, qp);
    for (int i = 0; i < count; ++i) {
        const int addr = firstMb + i;
        if (iSlice) {
            // mb_type bin 0: one increment per neighbour of the slice that
            // is not I_NxN.
            const int inc = (addr % widthMbs > 0 && addr - 1 >= firstMb ? 1 : 0) + (addr - widthMbs >= firstMb ? 1 : 0);
            d.Pcm(3 + inc, sample);
        } else {
            d.Decision(11, 1);  // mb_skip_flag with P_Skip or missing neighbours
        }
        d.EndOfSlice(i + 1 == count);
    }
    return d.Bytes();
}

}  // namespace h264_test

#endif
