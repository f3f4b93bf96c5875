// Test helper: writer-made pictures for the decode programs. PCM CUs with
// patterned samples (intra CUs between them at picture edges below the PCM
// sizes), an IDR picture and two P pictures whose CUs are intra too, over
// tiles, slices, dependent slice segments and wavefronts as a case sets
// them; and skipped pictures over long-term references.
#ifndef DODADA_TESTS_H265_WRITER_PICTURES_H
#define DODADA_TESTS_H265_WRITER_PICTURES_H

#include <cstdint>
#include <functional>
#include <vector>

#include "hevc_slice_data.h"
#include "hevc_writer.h"

namespace h265_test {

struct WriterCase {
    const char *name;
    std::function<void(dodada_hevc::Sps &, dodada_hevc::Pps &)> sets;
    std::vector<int64_t> segments;  // CTU counts of the slice segments of a picture (-1: the rest)
    std::vector<bool> dependent;    // per segment after the first
};

// sliceSet, when given, changes the header of each slice segment (by its
// index in the picture).
inline std::vector<uint8_t> WriterStream(const WriterCase &c,
                                         const std::function<void(dodada_hevc::Slice &, size_t)> &sliceSet = nullptr)
{
    namespace hw = dodada_hevc;
    hw::Vps vps;
    hw::Sps sps;
    sps.pcm = true;
    hw::Pps pps;
    pps.deblocking_control = true;
    pps.deblocking_disabled = true;
    c.sets(sps, pps);
    std::vector<hw::Unit> units = {hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps)};
    for (int picture = 0; picture < 3; ++picture) {
        int64_t ts = 0;
        int64_t sliceAddress = 0;
        for (size_t k = 0; k < c.segments.size(); ++k) {
            hw::Slice sl;
            if (picture == 0) {
                sl.nal.type = 19;
                sl.slice_type = 2;
            } else {
                sl.poc_lsb = picture;
                sl.st_rps.s0 = {-1};
                sl.st_rps.used_s0 = {1};
            }
            sl.pcm_cus = true;
            sl.entry_points = true;
            sl.first_slice = k == 0;
            sl.address = hw::CtbAddrTsToRs(sps, pps, ts);
            sl.dependent = k > 0 && c.dependent[k - 1];
            if (!sl.dependent) {
                sliceAddress = sl.address;
            }
            sl.slice_address = sliceAddress;
            sl.ctu_count = c.segments[k];
            sl.slice_qp_delta = picture * 3;
            if (sliceSet) {
                sliceSet(sl, k);
            }
            units.push_back(hw::WriteSlice(sl, sps, pps));
            ts += c.segments[k];
        }
    }
    return hw::Concat(units);
}

// SAO on every CTB: edge offset with the class changing from CTB to CTB.
inline void EdgeSao(dodada_hevc::Slice &sl)
{
    sl.sao_luma = sl.sao_chroma = true;
    sl.sao_type = 2;
    sl.sao_eo_class = -1;
    sl.sao_offsets[0] = 7;
    sl.sao_offsets[1] = 3;
    sl.sao_offsets[2] = 5;
    sl.sao_offsets[3] = 7;
}

// An IDR and a P picture of PCM CUs (different samples), then pictures
// whose CUs are all skipped with zero motion: from the IDR picture kept as
// a long-term reference, from it again where list modification puts it
// before the short-term P picture, and a B picture averaging the P picture
// (list 0) and the long-term one (list 1). The writer's 64x64 CTBs; width
// 0 keeps the writer's default.
inline std::vector<uint8_t> LongTermSkipStream(int64_t width = 0)
{
    namespace hw = dodada_hevc;
    hw::Sps sps;
    sps.pcm = true;
    sps.long_term_present = true;
    if (width > 0) {
        sps.width = width;
    }
    hw::Pps pps;
    pps.lists_modification = true;
    std::vector<hw::Unit> units = {hw::WriteVps(hw::Vps{}), hw::WriteSps(sps), hw::WritePps(pps, sps)};
    hw::LongTerm idrLongTerm;
    idrLongTerm.poc_lsb = 0;
    idrLongTerm.used = 1;
    for (int poc = 0; poc < 5; ++poc) {
        hw::Slice sl;
        sl.poc_lsb = poc;
        if (poc == 0) {
            sl.nal.type = 19;
            sl.slice_type = 2;
        }
        if (poc <= 1) {
            sl.pcm_cus = true;
            if (poc == 1) {
                sl.st_rps.s0 = {-1};
                sl.st_rps.used_s0 = {1};
            }
        } else {
            sl.skip_cus = true;
            sl.st_rps.s0 = {1 - poc};  // the P picture
            sl.st_rps.used_s0 = {poc == 2 ? 0 : 1};
            sl.lt = {idrLongTerm};
            sl.override_num_ref = true;
        }
        if (poc == 3) {
            sl.num_ref_idx_l0_minus1 = 1;
            sl.mod_l0 = true;
            sl.list_entry_l0 = {1, 0};  // the long-term picture first
        }
        if (poc == 4) {
            sl.slice_type = 0;
            sl.mod_l1 = true;
            sl.list_entry_l1 = {1};  // the long-term picture
        }
        units.push_back(hw::WriteSlice(sl, sps, pps));
    }
    return hw::Concat(units);
}

}  // namespace h265_test

#endif
