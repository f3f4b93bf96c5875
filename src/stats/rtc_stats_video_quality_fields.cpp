// The video quality members: the layouts of media control's video blocks
// in their order, the member tables that read them, and the checks that
// hold the layouts against the media records.
#include "stats/rtc_stats_video_quality_fields.h"

#include <stddef.h>

#include "stats/rtc_stats_entry_layout.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats/rtc_stats_video_entry_layout.h"

namespace {

using rtc_stats::EntryField;
using rtc_stats::FieldOffset;
using rtc_stats::LayoutSize;
using rtc_stats::Member;
using rtc_stats::Zero;
using rtc_stats::kDecLayout;
using rtc_stats::kEncLayout;

// Each entry gives a field's name and its width in bytes, and the order of entries stands for the
// order in memory. The names serve twice: the assertions below look them up to compare offsets
// with the media record, and the member tables look them up to find what to read. Here four fields
// of 4 bytes put "tmmbr" at 0, "video_tmmbr" at 4, "resp_band_width" at 8 and "real_band_width" at
// 12, 16 bytes in all.
constexpr EntryField kEncTotalsLayout[] = {
    {"tmmbr", 4}, {"video_tmmbr", 4}, {"resp_band_width", 4}, {"real_band_width", 4},
};
// Same shape as the encoder totals except for the third name, "req_band_width" in place of
// "resp_band_width". The key is also the JSON name, so the two layouts can't be merged without
// changing the text.
constexpr EntryField kDecTotalsLayout[] = {
    {"tmmbr", 4}, {"video_tmmbr", 4}, {"req_band_width", 4}, {"real_band_width", 4},
};

// The three names that start with a minus sign are placeholders that no member table reads. They
// still hold 2 + 2 + 4 = 8 bytes between "frame_capture_time" and "render_frame_rate". Dropping
// them would move the four fields that follow 8 bytes too low, and those members would then show
// their neighbours' bytes.
constexpr EntryField kCaptureLayout[] = {
    {"cap_format", 1}, {"cap_width", 4}, {"cap_height", 4}, {"cap_frame_rate", 4}, {"out_width", 4},
    {"out_height", 4}, {"out_cap_frames", 8}, {"cap_overtime_cnt", 8}, {"frame_capture_time", 4},
    {"-value16a", 2}, {"-value16b", 2}, {"-value32", 4}, {"render_frame_rate", 4}, {"frame_render_time", 4},
    {"before_process_frame_rate", 4}, {"after_process_frame_rate", 4},
};

// "cached_bytes" is 8 bytes wide here but 4 in the send block, so an entry can't be copied from
// one layout to the other by its name alone. A wrong width also shifts the fields after it.
constexpr EntryField kRecvNetLayout[] = {
    {"total_recv_byte", 8}, {"total_packet_num", 4}, {"recv_bit_rate", 4}, {"tmmbr", 4}, {"net_state", 4},
    {"lost_rate", 4}, {"long_term_loss_rate", 4}, {"avg_delay", 4}, {"cached_bytes", 8}, {"stream_num", 4},
    {"buffer_pool_total_num", 4}, {"buffer_pool_cur_num", 4},
};

// "cached_bytes" takes 4 bytes in this block, which is why its member row below is U32 while the
// receive row is U64.
constexpr EntryField kSendNetLayout[] = {
    {"total_byte", 8}, {"total_packet_num", 4}, {"send_bit_rate", 4}, {"tmmbr", 4}, {"cached_bytes", 4},
    {"stream_num", 4}, {"buffer_pool_total_num", 4}, {"buffer_pool_cur_num", 4},
};

// ---- The layouts against media control's records ----

static_assert(LayoutSize(kEncLayout) == sizeof(VideoEncDotDataStatistics), "encoder entry size");
// The size check alone would accept two fields of equal width in swapped places, so chosen fields
// are also pinned by offset. Fields without an assertion rest on the order written in the layout.
// After a change to the media record, compare the whole order and not just the lines that fail to
// compile.
static_assert(FieldOffset(kEncLayout, "image_width") == offsetof(VideoEncDotDataStatistics, actW));
// "frame_rate" is the record's actFps. The similar "expect_frame_rate" is pinned to fps further
// down, and mixing up the two would still give plausible numbers in the text.
static_assert(FieldOffset(kEncLayout, "frame_rate") == offsetof(VideoEncDotDataStatistics, actFps));
static_assert(FieldOffset(kEncLayout, "bytes") == offsetof(VideoEncDotDataStatistics, BytesSent));
static_assert(FieldOffset(kEncLayout, "pkt_loss") == offsetof(VideoEncDotDataStatistics, sendLostRate));
static_assert(FieldOffset(kEncLayout, "jitter") == offsetof(VideoEncDotDataStatistics, Jitter));
static_assert(FieldOffset(kEncLayout, "rtt") == offsetof(VideoEncDotDataStatistics, RTT));
static_assert(FieldOffset(kEncLayout, "expect_frame_rate") == offsetof(VideoEncDotDataStatistics, fps));
static_assert(FieldOffset(kEncLayout, "bit_rate") == offsetof(VideoEncDotDataStatistics, bitrate));
static_assert(FieldOffset(kEncLayout, "e_enc_protocol") == offsetof(VideoEncDotDataStatistics, eEncProtocol));
static_assert(FieldOffset(kEncLayout, "after_send_frames_rate") == offsetof(VideoEncDotDataStatistics, aSend));
// The record's member name gives no hint of the key, so this line is what ties "data_cache_bytes"
// to its place. The same goes for the other keys that are checked against numbered or general
// names such as words8, ulValue1 and uiValues.
static_assert(FieldOffset(kEncLayout, "data_cache_bytes") == offsetof(VideoEncDotDataStatistics, words5));

// With equal sizes, a field left out of the layout or given a wrong width fails to compile, unless
// another error makes up for the difference. The offsets that follow narrow down where such a
// difference begins.
static_assert(LayoutSize(kDecLayout) == sizeof(VideoDecDotdataStatistics), "decoder entry size");
static_assert(FieldOffset(kDecLayout, "image_height") == offsetof(VideoDecDotdataStatistics, actH));
static_assert(FieldOffset(kDecLayout, "bytes") == offsetof(VideoDecDotdataStatistics, RcvBytes));
static_assert(FieldOffset(kDecLayout, "pkts") == offsetof(VideoDecDotdataStatistics, uiRcvPkts));
// The key carries a limit of 600 ms that the record's name, middleFreezeCnt, doesn't show. The
// count and the time are pinned separately because both are read as U64 and would be easy to
// exchange.
static_assert(FieldOffset(kDecLayout, "freeze_600ms_cnt") == offsetof(VideoDecDotdataStatistics, middleFreezeCnt));
static_assert(FieldOffset(kDecLayout, "freeze_600ms_time") ==
              offsetof(VideoDecDotdataStatistics, ulMiddleFreezeTime));
static_assert(FieldOffset(kDecLayout, "frame_rate") == offsetof(VideoDecDotdataStatistics, DecFrameRate));
static_assert(FieldOffset(kDecLayout, "bit_rate") == offsetof(VideoDecDotdataStatistics, bitrate));
static_assert(FieldOffset(kDecLayout, "buffered") == offsetof(VideoDecDotdataStatistics, ulBuffered));
static_assert(FieldOffset(kDecLayout, "pkt_loss") == offsetof(VideoDecDotdataStatistics, PktLoss));
static_assert(FieldOffset(kDecLayout, "e_dec_protocol") == offsetof(VideoDecDotdataStatistics, eDecProtocol));
static_assert(FieldOffset(kDecLayout, "freeze_cnt") == offsetof(VideoDecDotdataStatistics, freezeCnt));
static_assert(FieldOffset(kDecLayout, "act_dec_runtime") == offsetof(VideoDecDotdataStatistics, uiDecoderRunTime));
static_assert(FieldOffset(kDecLayout, "before_postprocess_frames_rate") ==
              offsetof(VideoDecDotdataStatistics, bPostProcess));
// This is the key without the trailing blank, the one that reads the block. The key with the blank
// has no layout field and is written by a ZERO row.
static_assert(FieldOffset(kDecLayout, "lost_pkt_cnt") == offsetof(VideoDecDotdataStatistics, words8));

// The size covers the placeholder entries too, so they have to stay in the layout even though
// nothing prints them.
static_assert(LayoutSize(kCaptureLayout) == sizeof(SvcCaptureStatistics), "capture block size");
static_assert(FieldOffset(kCaptureLayout, "out_cap_frames") == offsetof(SvcCaptureStatistics, uiOutCapFrames));
static_assert(FieldOffset(kCaptureLayout, "frame_capture_time") ==
              offsetof(SvcCaptureStatistics, fCapFrameInterval));
// This is the first field after the three placeholders, so the line fails if one of them is
// removed or changes its width.
static_assert(FieldOffset(kCaptureLayout, "render_frame_rate") ==
              offsetof(SvcCaptureStatistics, uiLocalRenderFrameRate));
static_assert(FieldOffset(kCaptureLayout, "after_process_frame_rate") ==
              offsetof(SvcCaptureStatistics, uiAfterPreprocessFPS));
static_assert(LayoutSize(kRecvNetLayout) == sizeof(SvcRecvNetInfo), "receive network block size");
static_assert(FieldOffset(kRecvNetLayout, "cached_bytes") == offsetof(SvcRecvNetInfo, ulValue1));
// "stream_num" comes directly after the 8-byte "cached_bytes". If that width were cut to 4, as in
// the send block, this offset would no longer match.
static_assert(FieldOffset(kRecvNetLayout, "stream_num") == offsetof(SvcRecvNetInfo, uiValues1));
static_assert(LayoutSize(kSendNetLayout) == sizeof(SvcSendNetInfo), "send network block size");
// The leading "total_byte" takes 8 bytes, so "total_packet_num" has to start at offset 8.
static_assert(FieldOffset(kSendNetLayout, "total_packet_num") == offsetof(SvcSendNetInfo, uiValues));
// The totals are checked by size only: four 4-byte fields against the 16 bytes of the part's head.
// Their order isn't checked, so it has to be compared by hand when the media record changes.
static_assert(LayoutSize(kEncTotalsLayout) == sizeof(MediaCtrlVideoDotdata::encTotals), "encoder totals");
static_assert(LayoutSize(kDecTotalsLayout) == sizeof(MediaCtrlVideoDotdata::decTotals), "decoder totals");
// A slot's block has to be exactly as large as the media record, since the rows apply the record's
// offsets inside the copied bytes.
static_assert(sizeof(RtcStatsVideoEncSlot::block) == sizeof(VideoEncDotDataStatistics));
static_assert(sizeof(RtcStatsVideoDecSlot::block) == sizeof(VideoDecDotdataStatistics));
// Capture and network blocks travel in the fixed body of a block record, so they must fit into it.
// The send block needs no check of its own: its fields add up to 36 bytes against 56 for the
// receive block, and the totals take 16.
static_assert(sizeof(SvcCaptureStatistics) <= RTC_STATS_BLOCK_BYTES && sizeof(SvcRecvNetInfo) <= RTC_STATS_BLOCK_BYTES);

// ---- Member tables ----

constexpr size_t kEncBase = offsetof(RtcStatsVideoEncSlot, block);
// Layout offsets count from the start of the block, while rows count from the start of the slot.
// Member is given this base to bridge the two, so other slot members can be placed before the
// block without touching the tables.
constexpr size_t kDecBase = offsetof(RtcStatsVideoDecSlot, block);
// One base serves the totals, capture and network tables, because each of these blocks is read
// from the body of the same record type.
constexpr size_t kBodyBase = offsetof(RtcStatsBlockRecord, body);

// The three texts belong to the slot and not to the media block, so they use plain offsetof with
// neither layout nor base. The macro expands to three rows separated by commas, with none at the
// end, and so fits only inside an initializer list. A slot type passed to it needs a texts member
// with these three names.
#define SLOT_TEXTS(slot)                                                                    \
    RtcStatsField{"ssrc_uid", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.ssrcUid)},         \
        RtcStatsField{"stream_uid", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.streamUid)}, \
        RtcStatsField{"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.sfuAddr)}
// The key is both the JSON name and the name looked up in the layout, so renaming it on one side
// alone breaks the pair. The kind is pasted onto a prefix: U32 becomes RTC_STATS_FIELD_U32. It has
// to agree with the field's width in the layout.
#define ENC(key, kind) Member(key, RTC_STATS_FIELD_##kind, kEncLayout, key, kEncBase)
// For a member whose JSON name differs from the layout field it reads. The first argument is the
// name written and the last is the field.
#define ENC_FROM(key, kind, source) Member(key, RTC_STATS_FIELD_##kind, kEncLayout, source, kEncBase)
#define DEC(key, kind) Member(key, RTC_STATS_FIELD_##kind, kDecLayout, key, kDecBase)
// Takes the layout as an argument because several block types share this body, and equal keys such
// as "tmmbr" stand at different offsets in them.
#define BODY(layout, key, kind) Member(key, RTC_STATS_FIELD_##kind, layout, key, kBodyBase)
// Names no layout field, because the member is a constant zero kept for readers that expect the
// key. The kind still matters: F32 becomes RTC_STATS_FIELD_ZERO_F32, which is a different kind
// from the integer zeros.
#define ZERO(key, kind) Zero(key, RTC_STATS_FIELD_ZERO_##kind)

}  // namespace

extern "C" {

// The order of rows is the order of members in the JSON text, so a new row changes the text where
// it is inserted. "tmmbr" reads "usable_bitrate", which also has a row of its own further down, so
// both members show the same value. A constexpr array at this level would normally be private to
// this file. The extern declaration in the included header is what lets other files link to it.
constexpr RtcStatsField g_rtcStatsVideoEncSlotRows[] = {
    SLOT_TEXTS(RtcStatsVideoEncSlot),
    ENC("expect_pic_w", U32), ENC("expect_pic_h", U32), ENC("expect_frame_rate", U32), ENC("image_width", U32),
    ENC("image_height", U32), ENC("frame_rate", U32), ENC("bit_rate", U32), ENC("max_cont_loss", U16),
    ENC("pkt_loss", U16), ENC("rtt", U32), ENC("jitter", U32), ENC("bytes", U64), ENC("pkts", U64),
    ENC("roc", U32), ENC("first_req_count", U32), ENC("first_frame_count", U32), ENC("frame_count", U64),
    ENC("redn_rate", U32), ZERO("estimate_bit_rate", F32), ENC_FROM("tmmbr", U32, "usable_bitrate"),
    ZERO("p_frame_count", F32), ZERO("key_frame_count", F32), ZERO("bad_pkt_cnt", I64), ZERO("qos_estimate", I32),
    ENC("ui_first_send_seq", U32), ENC("ui_no_ref_redundance_rate", U32), ENC("ui_enc_max_bit_rate_set", U32),
    ENC("ui_enc_min_bit_rate_set", U32), ENC("ui_enc_current_bit_rate_set", U32), ENC("ui_max_encode_delay", U32),
    ENC("ui_min_encode_delay", U32), ENC("ui_mean_encode_delay", U32), ENC("ui_current_encode_delay", U32),
    ENC("ui_buffer_data", U32), ENC("ui_snd_fir_frame_key_count", U32), ENC("ui_snd_fir_frame_arq_count", U32),
    ENC("ui_snd_fir_frame_period_count", U32), ENC("ui_max_channel_encode_delay", U32),
    ENC("ui_min_channel_encode_delay", U32), ENC("ui_mean_channel_encode_delay", U32),
    ENC("ui_current_channel_encode_delay", U32), ENC("ui_enc_frame_counts", U64), ENC("ui_enc_bytes_out", U64),
    ENC("ui_estimate_bitrate", U64), ENC("ui_red_bytes_out", U64), ENC("ui_nack_bytes_out", U64),
    ENC("ui_enc_over_time_cnt", U64), ENC("ui_enc_delay_over_time_cnt", U64),
    ENC("ui_channel_encode_over_time_cnt", U64), ENC("ui_before_pre_process_frm_cnt", U64),
    ENC("ui_after_pre_process_frm_cnt", U64), ENC("repeat_red_pkt_count", U32), ENC("usable_bitrate", U32),
    ENC("available_enc_bitrate", U32), ENC("send_pkt_hungry_cnt", U16), ENC("send_buffer_frm_cnt", U16),
    ENC("advanced_frame_cnt", U64), ENC("base_frame_cnt", U64), ENC("avg_pre_process_time_in_period", U16),
    ENC("max_pre_process_time", U16), ENC("before_encode_lost_frm_cnt", U32), ENC("us_sent_mean_lost_rate", U16),
    ENC("ui_mean_r_t_t", U32), ENC("ui_cumulative_lost", U32), ENC("ui_extended_max_seq_num", U32),
    ENC("ui_pkt_rate", U32), ENC("ui_send_bit_rate", U32), ENC("f_key_redundance_rate", U16),
    ENC("f_ref_redundance_rate", U16), ENC("f_no_ref_redundance_rate", U16), ENC("e_enc_protocol", U32),
    ENC("before_encode_frames_rate", U32), ENC("before_send_frames_rate", U32), ENC("after_send_frames_rate", U32),
    ENC("data_cache_bytes", U32), ENC("input_frame_cnt", U32), ENC("input_pacing_pkt_cnt", U32),
    ENC("input_pacing_fec_pkt_cnt", U32), ENC("input_pacing_arq_pkt_cnt", U32), ENC("send_fec_pkt_cnt", U32),
    ENC("send_arq_pkt_cnt", U32), ENC("nack_not_rsp_for_not_find_cnt", U32), ENC("nack_not_rsp_for_key_cnt", U32),
    ENC("nack_not_rsp_for_rtt_cnt", U32), ENC("nack_not_rsp_for_time_cnt", U32),
    ENC("nack_not_rsp_for_bw_cnt", U32), ENC("deliver_red_rate", U32), ENC("output_frame_cnt", U32),
};
// The header declares the arrays without a bound, so other files can't work out their length and
// need this count. It is taken from the array itself and follows when rows are added or removed.
const uint32_t g_rtcStatsVideoEncSlotRowCount = RtcStatsRowCount(g_rtcStatsVideoEncSlotRows);

// "lost_pkt_cnt " (trailing blank, always 0) and "lost_pkt_cnt" (the
// stream's count) are distinct keys that readers may rely on.
constexpr RtcStatsField g_rtcStatsVideoDecSlotRows[] = {
    SLOT_TEXTS(RtcStatsVideoDecSlot),
    DEC("expect_pic_w", U32), DEC("expect_pic_h", U32), DEC("image_width", U32), DEC("image_height", U32),
    DEC("roc", U32), DEC("buffered", U64), DEC("bit_rate", U32), DEC("frame_rate", U16), DEC("pkt_loss", U16),
    DEC("rtt", U32), DEC("jitter", U32), DEC("bytes", U64), DEC("pkts", U64), DEC("jb_depth", U32),
    DEC("fir_req_cnt", U32), DEC("parse_srtp_fail", U32), DEC("real_lost_pkt_cnt", U64), DEC("dec_frame_cnt", U64),
    DEC("fir_frame_cnt", U64), DEC("freeze_200ms_cnt", U64), DEC("freeze_600ms_cnt", U64),
    DEC("freeze_1000ms_cnt", U64), DEC("freeze_200ms_time", U64), DEC("freeze_600ms_time", U64),
    DEC("freeze_1000ms_time", U64), DEC("dec_key_frame_cnt", U64), DEC("dec_key_frame_size", U64),
    DEC("max_cont_lost_pkts", U32), DEC("freeze_cnt", U16), DEC("act_dec_runtime", U32),
    ZERO("freeze_400ms_cnt", I64), ZERO("freeze_400ms_time", I64), ZERO("freeze_200ms_rate", F32),
    ZERO("freeze_400ms_rate", F32), ZERO("freeze_600ms_rate", F32), ZERO("freeze_1000ms_rate", F32),
    ZERO("freeze_loss_time", I64), ZERO("first_frame_cnt", I64), ZERO("p_frame_cnt", I64),
    ZERO("lost_pkt_cnt ", I64), ZERO("play_err", I32), ZERO("bad_pkt_cnt", I64), ZERO("empty_pkt_cnt", I64),
    ZERO("buf_drop_pkt_cnt", I64), ZERO("qos_estimate", I32), DEC("ui_first_rcv_seq", U32),
    DEC("ui_max_decode_delay", U32), DEC("ui_min_decode_delay", U32), DEC("ui_mean_decode_delay", U32),
    DEC("ui_current_decode_delay", U32), DEC("ui_max_channel_decode_delay", U32),
    DEC("ui_min_channel_decode_delay", U32), DEC("ui_mean_channel_decode_delay", U32),
    DEC("ui_current_channel_decode_delay", U32), DEC("ui_abnormal_pkt_count", U32), DEC("ui_codec_pt_error", U32),
    DEC("ui_no_dec_data_cnt", U32), DEC("jb_discard_bytes", U64), DEC("net_lost_pkt_counts", U64),
    DEC("rcv_frame_counts", U64), DEC("dec_bytes_out", U64), DEC("rcv_red_bytes", U64),
    DEC("dec_delay_over_time_cnt", U64), DEC("channel_decode_over_time_cnt", U64),
    DEC("dec_non_key_frame_size", U64), DEC("dec_non_key_frame_cnt", U64), DEC("us_loss_frame_rate", U16),
    DEC("ui_pkt_rate", U32), DEC("us_residual_pkt_loss", U16), DEC("ul_decoder_start_time", U64),
    DEC("us_mean_pkt_loss", U16), DEC("ui_mean_rtt", U32), DEC("e_dec_protocol", U32),
    DEC("ui_distribute_tmmbr", U32), DEC("frame_fail_cnt", U32), DEC("advanced_frame_count", U64),
    DEC("base_frame_count", U64), DEC("before_postprocess_frames_rate", U32),
    DEC("after_postprocess_frames_rate", U32), DEC("lost_pkt_cnt", U32), DEC("red_rate", U32),
    DEC("recover_rate", U32), DEC("jb_listpacket_num", U32), DEC("not_recv_pkt_cnt", U32),
    DEC("not_recv_pkt_total_time", U64), DEC("nack_request_cnt", U32), DEC("send_key_request_cnt", U32),
    DEC("jb_jitter", U32), DEC("recv_frame_rate", U32), DEC("recv_base_layer_frame_cnt", U32),
    DEC("recv_mid_layer_frame_cnt", U32), DEC("recv_out_layer_frame_cnt", U32), DEC("jb_total_frame_cnt", U32),
    DEC("jb_listframe_num", U32), DEC("output_total_freezetime", U64), DEC("output_freeze_cnt", U32),
    DEC("ref_frame_error_cnt", U32), DEC("force_out4_key_cnt", U32), DEC("force_out4_struct_cnt", U32),
    DEC("current_output_diftime", U64), DEC("current_complete_type", U32), DEC("jb_base_layer_frame_num", U32),
    DEC("jb_mid_layer_frame_num", U32), DEC("jb_out_layer_frame_num", U32),
};
// The count includes the ZERO rows and the three slot texts, not just the rows that read the
// block. Kinds here can differ from the encoder table for the same key: "frame_rate" is U16 in
// this table and U32 in that one.
const uint32_t g_rtcStatsVideoDecSlotRowCount = RtcStatsRowCount(g_rtcStatsVideoDecSlotRows);

// Four members read the totals and five are constant zeros, nine rows in all. The zero for
// "pkt_loss" is of the F32 kind although the stream rows read that key as U16, so rows can't be
// shared between the tables.
constexpr RtcStatsField g_rtcStatsVideoOverallEncRows[] = {
    BODY(kEncTotalsLayout, "tmmbr", U32), BODY(kEncTotalsLayout, "video_tmmbr", U32),
    BODY(kEncTotalsLayout, "resp_band_width", U32), BODY(kEncTotalsLayout, "real_band_width", U32),
    ZERO("jitter", I32), ZERO("frame_rate", I64), ZERO("first_frame_count", I32), ZERO("bytes", I64),
    ZERO("pkt_loss", F32),
};
const uint32_t g_rtcStatsVideoOverallEncRowCount = RtcStatsRowCount(g_rtcStatsVideoOverallEncRows);

// The zero members have the same keys and kinds as in the encoder table but another order:
// "pkt_loss" comes first here and last there. Sorting them alike would change the text.
constexpr RtcStatsField g_rtcStatsVideoOverallDecRows[] = {
    BODY(kDecTotalsLayout, "tmmbr", U32), BODY(kDecTotalsLayout, "video_tmmbr", U32),
    BODY(kDecTotalsLayout, "req_band_width", U32), BODY(kDecTotalsLayout, "real_band_width", U32),
    ZERO("pkt_loss", F32), ZERO("jitter", I32), ZERO("frame_rate", I64), ZERO("first_frame_count", I32),
    ZERO("bytes", I64),
};
const uint32_t g_rtcStatsVideoOverallDecRowCount = RtcStatsRowCount(g_rtcStatsVideoOverallDecRows);

// Thirteen rows for sixteen layout entries, as the three placeholders are left out. The two F32
// rows are 4 bytes wide like the U32 rows, so a width check can't reveal a wrong kind: the bytes
// of 1.0F read as U32 would show 1065353216.
constexpr RtcStatsField g_rtcStatsCaptureRows[] = {
    BODY(kCaptureLayout, "cap_format", U8), BODY(kCaptureLayout, "cap_width", U32),
    BODY(kCaptureLayout, "cap_height", U32), BODY(kCaptureLayout, "cap_frame_rate", U32),
    BODY(kCaptureLayout, "out_width", U32), BODY(kCaptureLayout, "out_height", U32),
    BODY(kCaptureLayout, "out_cap_frames", U64), BODY(kCaptureLayout, "cap_overtime_cnt", U64),
    BODY(kCaptureLayout, "frame_capture_time", F32), BODY(kCaptureLayout, "render_frame_rate", U32),
    BODY(kCaptureLayout, "frame_render_time", F32), BODY(kCaptureLayout, "before_process_frame_rate", U32),
    BODY(kCaptureLayout, "after_process_frame_rate", U32),
};
const uint32_t g_rtcStatsCaptureRowCount = RtcStatsRowCount(g_rtcStatsCaptureRows);

// One row for each of the twelve layout fields, in the same order. The two U64 rows,
// "total_recv_byte" and "cached_bytes", match the two 8-byte entries.
constexpr RtcStatsField g_rtcStatsRecvNetRows[] = {
    BODY(kRecvNetLayout, "total_recv_byte", U64), BODY(kRecvNetLayout, "total_packet_num", U32),
    BODY(kRecvNetLayout, "recv_bit_rate", U32), BODY(kRecvNetLayout, "tmmbr", U32),
    BODY(kRecvNetLayout, "net_state", U32), BODY(kRecvNetLayout, "lost_rate", U32),
    BODY(kRecvNetLayout, "long_term_loss_rate", U32), BODY(kRecvNetLayout, "avg_delay", U32),
    BODY(kRecvNetLayout, "cached_bytes", U64), BODY(kRecvNetLayout, "stream_num", U32),
    BODY(kRecvNetLayout, "buffer_pool_total_num", U32), BODY(kRecvNetLayout, "buffer_pool_cur_num", U32),
};
const uint32_t g_rtcStatsRecvNetRowCount = RtcStatsRowCount(g_rtcStatsRecvNetRows);

// Only "total_byte" is 8 bytes wide here. Reading "cached_bytes" as U64, as the receive table
// does, would take in the bytes of "stream_num" as well.
constexpr RtcStatsField g_rtcStatsSendNetRows[] = {
    BODY(kSendNetLayout, "total_byte", U64), BODY(kSendNetLayout, "total_packet_num", U32),
    BODY(kSendNetLayout, "send_bit_rate", U32), BODY(kSendNetLayout, "tmmbr", U32),
    BODY(kSendNetLayout, "cached_bytes", U32), BODY(kSendNetLayout, "stream_num", U32),
    BODY(kSendNetLayout, "buffer_pool_total_num", U32), BODY(kSendNetLayout, "buffer_pool_cur_num", U32),
};
const uint32_t g_rtcStatsSendNetRowCount = RtcStatsRowCount(g_rtcStatsSendNetRows);

}  // extern "C"
