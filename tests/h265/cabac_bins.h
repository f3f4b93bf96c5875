// Test helper: CABAC bins written with the H.264 encoder's coder (the same
// arithmetic code) on the H.265 decoder's context slots and initialisation
// values, for the decoder's engine and syntax routines to read back.
#ifndef DODADA_TESTS_H265_CABAC_BINS_H
#define DODADA_TESTS_H265_CABAC_BINS_H

#include <cstdint>
#include <vector>

#include "h264/encoder/cabac_coder.h"
#include "h265/syntax/h265d_cabac_engine.h"

namespace h265_test {

class CabacBins {
public:
    explicit CabacBins(int initType = 0, int qp = 26) : initType_(initType), qp_(qp)
    {
        namespace h264 = dodada::h264;
        h264::VL264E_CabacEncodeInit(&cb_, bytes_.data(), bytes_.data() + bytes_.size());
        ResetStates();
    }
    void Decision(int slot, int bin) { dodada::h264::VL264E_CabacEncodeDecision(&cb_, slot, bin); }
    void Bypass(int bin) { dodada::h264::VL264E_CabacEncodeBypass(&cb_, bin); }
    // n bits of value, most significant first.
    void BypassBits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            Bypass(static_cast<int>((value >> i) & 1));
        }
    }
    // k-th order Exp-Golomb in bypass bins.
    void ExpGolomb(uint32_t value, int k)
    {
        while (value >= (1u << k)) {
            Bypass(1);
            value -= 1u << k;
            ++k;
        }
        Bypass(0);
        BypassBits(value, k);
    }
    void Terminate(int bin) { dodada::h264::VL264E_CabacEncodeTerminal(&cb_, bin); }
    // A terminating bin 1 and the flush end a substream; the next one
    // starts at the following byte with the states as they are.
    void EndSubstream()
    {
        dodada::h264::VL264E_CabacEncodeTerminal(&cb_, 1);
        dodada::h264::VL264E_CabacEncodeFlush(&cb_);
        dodada::h264::VL264E_CabacEncodeInit(&cb_, cb_.ptr, bytes_.data() + bytes_.size());
    }
    // The flush after a terminating bin 1 already written (pcm_flag): the
    // final bits and the alignment, nothing started after it.
    void EndSubstreamFlushOnly() { dodada::h264::VL264E_CabacEncodeFlush(&cb_); }
    // Context states in the coder's form, to keep and put back.
    std::vector<uint8_t> States() const { return std::vector<uint8_t>(cb_.state, cb_.state + 192); }
    void SetStates(const std::vector<uint8_t> &states)
    {
        for (size_t i = 0; i < states.size(); ++i) {
            cb_.state[i] = states[i];
        }
    }
    void ResetStates()
    {
        for (int i = 0; i < dodada::h265dec::kCabacInitialised; ++i) {
            const uint8_t v = dodada::h265dec::g_aucCabacInitValues[initType_][i];
            cb_.state[i] = dodada::h264::VL264E_CabacInitState((v >> 4) * 5 - 45, ((v & 15) << 3) - 16, qp_);
        }
    }
    // All bytes written so far (after a final EndSubstream).
    std::vector<uint8_t> Bytes() const
    {
        return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + (cb_.ptr - bytes_.data()));
    }
    // Ends the data (terminating bin 1 and flush) and starts a decoder on it.
    void Finish(dodada::h265dec::H265D_CABAC *cabac)
    {
        dodada::h264::VL264E_CabacEncodeTerminal(&cb_, 1);
        dodada::h264::VL264E_CabacEncodeFlush(&cb_);
        data_.assign(cb_.start, cb_.ptr);
        *cabac = dodada::h265dec::H265D_CABAC{};
        dodada::h265dec::CabacStateInit(cabac, initType_, qp_);
        dodada::h265dec::InitCabacDecoder(cabac, data_.data(), static_cast<int32_t>(data_.size()));
    }

private:
    int initType_;
    int qp_;
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1 << 16);
    std::vector<uint8_t> data_;
    dodada::h264::CabacCoder cb_{};
};

}  // namespace h265_test

#endif
