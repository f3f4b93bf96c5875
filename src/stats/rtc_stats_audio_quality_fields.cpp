// The audio quality members: the layouts of media control's audio blocks
// in their order, the member tables that read them, and the checks that
// hold the layouts against the media records.
#include "stats/rtc_stats_audio_quality_fields.h"

#include <stddef.h>

#include "stats/rtc_stats_audio_quality.h"
#include "stats/rtc_stats_entry_layout.h"

namespace {

using rtc_stats::EntryField;
using rtc_stats::FieldOffset;
using rtc_stats::LayoutSize;
using rtc_stats::Member;
using rtc_stats::Zero;

// The encoder entry from its input volume scale on.
constexpr EntryField kEncLayout[] = {
    {"src_chan_input_vol_scale", 4}, {"src_snd_vel", 4}, {"src_snd_nel", 4}, {"bit_rate", 4}, {"rtt", 4},
    {"jitter", 4}, {"bytes", 4}, {"pkt_loss", 1}, {"ui_sample_rate", 4}, {"ui_channels", 4},
    {"en_codec_type", 4}, {"pkts", 4}, {"pkt_rate", 4}, {"redn_rate", 2}, {"i_channel_id", 4},
    {"-restart", 4}, {"ui_src_inc_bytes", 4}, {"ui_bgm_mean_speech_level", 4}, {"ui_bgm_mean_noise_level", 4},
    {"ui_up_mean_delay", 4}, {"ui_up_max_delay", 4}, {"ui_up_capture_cnt", 4}, {"up_vqe_max_delay", 4},
    {"up_vqe_mean_delay", 4}, {"ui_up_vqe_total_delay", 4}, {"up_capture_max_interval", 4},
    {"up_capture_mean_interval", 4}, {"pre_send_max_delay", 4}, {"ui_pre_send_total_delay", 4},
    {"pre_send_mean_delay", 4}, {"ui_up_enc_send_pkt_cnt", 4}, {"up_enc_send_max_delay", 4},
    {"ui_up_enc_send_total_delay", 4}, {"up_enc_send_mean_delay", 4},
};

// The decoder entry from its received speech level on.
constexpr EntryField kDecLayout[] = {
    {"dst_rcv_vel", 4}, {"dst_rcv_nel", 4}, {"bit_rate", 4}, {"rtt", 4}, {"jitter", 4}, {"bytes", 4},
    {"ui_sample_rate", 4}, {"ui_channels", 4}, {"en_codec_type", 4}, {"pkts", 4}, {"ui_total_pkt_loss", 4},
    {"lost_pkt_cnt", 4}, {"max_cont_lost_pkts", 4}, {"mos", 4}, {"srtp_decode_err", 4}, {"play_err", 4},
    {"jb_depth", 4}, {"buffer_max_length", 4}, {"ui_buffer_total_length", 4}, {"ui_buffer_cal_cnt", 4},
    {"buffer_mean_length", 4}, {"net_ate_max_delay", 4}, {"net_ate_cur_delay", 4}, {"jb_max_num_delay", 4},
    {"jb_cur_num_delay", 4}, {"pkt_recv_max_interval", 4}, {"pkt_recv_mean_interval", 4}, {"ui_rec_pkt_cnt", 4},
    {"i_channel_id", 4}, {"-restart", 4}, {"ui_dst_inc_bytes", 4}, {"ui_recv_redn_rate", 4}, {"jitter90", 4},
    {"jitter95", 4}, {"jitter100", 4}, {"ui_plc_count", 4}, {"tsm_count", 4}, {"ts_exp_cnt", 4},
    {"ssrc_change_cnt", 4}, {"audio_pkt_error", 2}, {"audio_decode_error", 2}, {"dst_burst_pkt_lost_cnt", 4},
    {"dst_burst_cnt", 4}, {"dst_burst_pkt_lost_rate", 4}, {"dst_audio_jb_discard_lost_rate", 1},
    {"net_loss", 1}, {"rtp_loss", 1}, {"dst_mean_lost_rate", 1}, {"freeze_time", 4}, {"freeze_loss_time", 4},
    {"play_total_time", 4},
};

// Serves both overall records: the send total and the receive total are each posted alone, as a
// body of one four-byte value. If either total changes its width in the media record, this size
// has to follow.
constexpr EntryField kBandwidthLayout[] = {{"real_band_width", 4}};

// Thirteen counters are followed by two arrays of three. Only the first element of each array has
// a plain name, since the encoder steps through the rest itself. The names with a leading dash
// keep the room of elements 1 and 2 and are read by no row. The arrays therefore start at 13 * 4 =
// 52 and 16 * 4 = 64, and the block ends at 76.
constexpr EntryField kCapPlayLayout[] = {
    {"cur_buf_cache", 4}, {"max_buf_cache", 4}, {"rec_dev_cache", 4}, {"play_dev_cache", 4},
    {"max_dev_cache", 4}, {"buf_num_writen", 4}, {"buf_num_readed", 4}, {"full_ref_cnt", 4},
    {"empty_ref_cnt", 4}, {"adjust_buf_cnt", 4}, {"max_adjust_value", 4}, {"min_adjust_value", 4},
    {"total_adjust_value", 4}, {"unexcept_adjust_cnt", 4}, {"-unexcept_adjust_cnt1", 4},
    {"-unexcept_adjust_cnt2", 4}, {"burst_exception_cnt", 4}, {"-burst_exception_cnt1", 4},
    {"-burst_exception_cnt2", 4},
};

// The one-byte volume sits at offset 12 and the next field is aligned to 16, so the block takes 20
// bytes, not 17.
constexpr EntryField kMicLayout[] = {
    {"src_cap_vel", 4}, {"src_cap_nel", 4}, {"src_mic_vol_scale", 4}, {"mic_vol", 1}, {"mic_recoder_err_num", 4},
};

// The speaker's volume scale is not reported: "speaker_soft_scale" stays 0.
constexpr EntryField kSpeakerLayout[] = {
    {"dst_down_vel", 4}, {"dst_down_nel", 4}, {"speaker_vol", 1}, {"-volume_scale", 4},
    {"speaker_play_err_num", 4},
};

// ---- The layouts against media control's records ----

#define ENTRY_AT(type, field, first) (offsetof(type, field) - offsetof(type, first))
// FillEncSlot copies sizeof(block) bytes starting at the volume scale, so this has to be an exact
// match. A larger slot would make the copy run beyond the entry, and a smaller one would cut off
// its last fields.
static_assert(sizeof(RtcStatsAudioEncSlot::block) ==
                  sizeof(MediaCtrlAudioEncDotdata) - offsetof(MediaCtrlAudioEncDotdata, fSrcChanInputVolumeSacle),
              "encoder slot holds the entry's numeric part");
// The listed fields add up to 131 bytes. Alignment adds 3 after the one-byte pkt_loss and 2 after
// the two-byte redn_rate, which gives 136. A total alone would not notice two fields of equal size
// being swapped, so the checks below pin single fields as well.
static_assert(LayoutSize(kEncLayout) == RTC_STATS_AUDIO_ENC_BLOCK, "encoder layout size");
// Offset 28, after seven four-byte fields. This is the first place where padding follows, so an
// error here would show up in the later offsets too.
static_assert(FieldOffset(kEncLayout, "pkt_loss") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, ucSrcLossFormRtcp, fSrcChanInputVolumeSacle));
static_assert(FieldOffset(kEncLayout, "redn_rate") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, uiRednRate, fSrcChanInputVolumeSacle));
// redn_rate ends at 54, and alignment moves this field to 56.
static_assert(FieldOffset(kEncLayout, "i_channel_id") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, iChannelId, fSrcChanInputVolumeSacle));
// Offset 64. It also confirms that the unreported "-restart" entry still takes its four bytes at
// 60.
static_assert(FieldOffset(kEncLayout, "ui_src_inc_bytes") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, uiSrcIncBytes, fSrcChanInputVolumeSacle));
// The background music levels are read from where auiReserved starts, at offset 68. Together with
// the next check, at 84, this fixes the room for exactly four four-byte names in between: the two
// levels and the mean and maximum upstream delay.
static_assert(FieldOffset(kEncLayout, "ui_bgm_mean_speech_level") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, auiReserved, fSrcChanInputVolumeSacle));
static_assert(FieldOffset(kEncLayout, "ui_up_capture_cnt") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, uiUpCaptureCnt, fSrcChanInputVolumeSacle));
// The last field, at 132; its four bytes close the 136-byte block.
static_assert(FieldOffset(kEncLayout, "up_enc_send_mean_delay") ==
              ENTRY_AT(MediaCtrlAudioEncDotdata, uiUpEncSendMeanDelay, fSrcChanInputVolumeSacle));

static_assert(sizeof(RtcStatsAudioDecSlot::block) ==
                  sizeof(MediaCtrlAudioDecDotdata) - offsetof(MediaCtrlAudioDecDotdata, uiDstRcvVEL),
              "decoder slot holds the entry's numeric part");
// Unlike the encoder's, this check allows slack. The names end at 188 while the entry's numeric
// part is 192 bytes, so the last four bytes are copied into the slot but read by no row.
static_assert(LayoutSize(kDecLayout) <= RTC_STATS_AUDIO_DEC_BLOCK, "decoder layout size");
static_assert(FieldOffset(kDecLayout, "mos") == ENTRY_AT(MediaCtrlAudioDecDotdata, fMos, uiDstRcvVEL));
static_assert(FieldOffset(kDecLayout, "i_channel_id") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, iChannelId, uiDstRcvVEL));
static_assert(FieldOffset(kDecLayout, "ui_dst_inc_bytes") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, uiDstIncBytes, uiDstRcvVEL));
// Offset 156. The two 16-bit error counts share one four-byte unit, so the burst counters after
// them start at 160 without padding.
static_assert(FieldOffset(kDecLayout, "audio_pkt_error") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, usDecExcCnt, uiDstRcvVEL));
// Four one-byte rates lie side by side from 172 to 175. This check and the next pin the first and
// the last of them, so adding or removing one in between breaks the build.
static_assert(FieldOffset(kDecLayout, "dst_audio_jb_discard_lost_rate") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, ucTtlLos, uiDstRcvVEL));
static_assert(FieldOffset(kDecLayout, "dst_mean_lost_rate") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, ucRtpLosMea, uiDstRcvVEL));
// Offset 184, the last named field. It holds only if every size before it is right.
static_assert(FieldOffset(kDecLayout, "play_total_time") ==
              ENTRY_AT(MediaCtrlAudioDecDotdata, uiPlayTotalTimeInc, uiDstRcvVEL));

// 19 names of four bytes give 76. The producer copies the whole member, so a counter added to the
// media record must be added to the layout as well.
static_assert(LayoutSize(kCapPlayLayout) == sizeof(MediaCtrlAudioDotdata::aiRecPlayStats), "capture and playout");
static_assert(LayoutSize(kMicLayout) == sizeof(MediaCtrlMicDotdata), "microphone block");
static_assert(FieldOffset(kMicLayout, "mic_vol") == offsetof(MediaCtrlMicDotdata, ucMicVolume));
static_assert(FieldOffset(kMicLayout, "mic_recoder_err_num") == offsetof(MediaCtrlMicDotdata, uiMicRecoderErrNum));
// The volume is one byte at 8, and three bytes of padding bring the unreported scale to 12. The
// error count follows at 16, and the block is 20 bytes long.
static_assert(LayoutSize(kSpeakerLayout) == sizeof(MediaCtrlSpeakerDotdata), "speaker block");
static_assert(FieldOffset(kSpeakerLayout, "speaker_vol") == offsetof(MediaCtrlSpeakerDotdata, ucSpeakerVolume));
// Without the "-volume_scale" placeholder this field would be computed at 12, and the row would
// report the scale's bits as an error count.
static_assert(FieldOffset(kSpeakerLayout, "speaker_play_err_num") ==
              offsetof(MediaCtrlSpeakerDotdata, uiSpeakerPlayErrNum));
#undef ENTRY_AT

// ---- Member tables ----

constexpr size_t kEncBase = offsetof(RtcStatsAudioEncSlot, block);
// Layout offsets count from the start of the numeric block, while rows count from the start of the
// slot. The base adds the texts that stand before the block.
constexpr size_t kDecBase = offsetof(RtcStatsAudioDecSlot, block);
// The same shift for block records, whose body follows the tracking head.
constexpr size_t kBodyBase = offsetof(RtcStatsBlockRecord, body);

// Expands to three array elements, so it takes a comma after it like a single row. The slot type
// is a parameter because the encoder and decoder slots are separate types with their own offsets.
#define SLOT_TEXTS(slot)                                                              \
    RtcStatsField{"ssrc_uid", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.ssrcUid)},   \
        RtcStatsField{"stream_uid", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.streamUid)}, \
        RtcStatsField{"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(slot, texts.sfuAddr)}
// The key is used twice, as the JSON name and as the name looked up in the layout. Renaming a JSON
// member therefore means renaming the layout entry too, or giving the source separately as
// DEC_FROM does.
#define ENC(key, kind) Member(key, RTC_STATS_FIELD_##kind, kEncLayout, key, kEncBase)
#define DEC(key, kind) Member(key, RTC_STATS_FIELD_##kind, kDecLayout, key, kDecBase)
// For a JSON member whose name differs from the layout entry it reads.
#define DEC_FROM(key, kind, source) Member(key, RTC_STATS_FIELD_##kind, kDecLayout, source, kDecBase)
#define BODY(layout, key, kind) Member(key, RTC_STATS_FIELD_##kind, layout, key, kBodyBase)
// A member with a constant zero: it has no source field and no layout entry, and keeps its key and
// number type in the JSON.
#define ZERO(key, kind) Zero(key, RTC_STATS_FIELD_ZERO_##kind)

}  // namespace

extern "C" {

// The rows follow the JSON order, not the memory order; pkt_loss, for one, is written before rtt
// although it lies after it. Each row finds its offset by name, so rows can be moved without
// touching the layout. The kind must fit the field's width: a 32-bit read of pkt_loss would take
// in the three padding bytes behind it. The extern declaration in the included header gives the
// table external linkage, which a constexpr object would not have by itself.
constexpr RtcStatsField g_rtcStatsAudioEncSlotRows[] = {
    SLOT_TEXTS(RtcStatsAudioEncSlot),
    ENC("src_chan_input_vol_scale", F32), ENC("src_snd_vel", U32), ENC("src_snd_nel", U32),
    ENC("bit_rate", U32), ENC("pkt_loss", U8), ENC("rtt", U32), ENC("jitter", U32), ENC("bytes", U32),
    ENC("pkts", U32), ENC("pkt_rate", U32), ENC("redn_rate", U16), ZERO("estimate_bit_rate", F32),
    ZERO("tmmbr", I32), ZERO("bad_pkt_cnt", I64), ENC("ui_bgm_mean_speech_level", U32),
    ENC("ui_bgm_mean_noise_level", U32), ENC("up_vqe_max_delay", U32), ENC("up_vqe_mean_delay", U32),
    ENC("up_capture_max_interval", U32), ENC("up_capture_mean_interval", U32), ENC("pre_send_max_delay", U32),
    ENC("pre_send_mean_delay", U32), ENC("up_enc_send_max_delay", U32), ENC("up_enc_send_mean_delay", U32),
    ENC("ui_sample_rate", I32), ENC("ui_channels", I32), ENC("en_codec_type", U32), ENC("i_channel_id", I32),
    ENC("ui_src_inc_bytes", U32), ENC("ui_up_mean_delay", U32), ENC("ui_up_max_delay", U32),
    ENC("ui_up_capture_cnt", U32), ENC("ui_up_vqe_total_delay", U32), ENC("ui_pre_send_total_delay", U32),
    ENC("ui_up_enc_send_pkt_cnt", U32), ENC("ui_up_enc_send_total_delay", U32),
};
// Taken from the array itself, so adding a row needs no second edit.
const uint32_t g_rtcStatsAudioEncSlotRowCount = RtcStatsRowCount(g_rtcStatsAudioEncSlotRows);

// "pkt_loss" and "net_loss" both read the byte at block offset 173 and so report the same value.
// The neighbouring one-byte rates must stay U8 for the same reason: a wider read would mix in the
// next rate. "mos" is the only float read from the entry; the same four bytes read as an integer
// would give a meaningless number.
constexpr RtcStatsField g_rtcStatsAudioDecSlotRows[] = {
    SLOT_TEXTS(RtcStatsAudioDecSlot),
    DEC("dst_rcv_vel", U32), DEC("dst_rcv_nel", U32), DEC("bit_rate", U32), DEC_FROM("pkt_loss", U8, "net_loss"),
    DEC("rtt", U32), DEC("jitter", U32), DEC("bytes", U32), DEC("lost_pkt_cnt", U32), DEC("srtp_decode_err", U32),
    DEC("max_cont_lost_pkts", U32), DEC("mos", F32), DEC("jb_depth", U32), DEC("play_err", U32),
    DEC("freeze_time", U32), DEC("freeze_loss_time", U32), DEC("play_total_time", U32), ZERO("bad_pkt_cnt", I64),
    ZERO("empty_pkt_cnt", I64), ZERO("buf_drop_pkt_cnt", I64), DEC("jitter90", U32), DEC("jitter95", U32),
    DEC("jitter100", U32), DEC("tsm_count", U32), DEC("ts_exp_cnt", U32), DEC("ssrc_change_cnt", U32),
    DEC("audio_pkt_error", U16), DEC("audio_decode_error", U16), DEC("dst_burst_pkt_lost_cnt", U32),
    DEC("dst_burst_cnt", U32), DEC("dst_burst_pkt_lost_rate", U32), DEC("dst_audio_jb_discard_lost_rate", U8),
    DEC("net_loss", U8), DEC("rtp_loss", U8), DEC("dst_mean_lost_rate", U8), DEC("pkts", U32),
    DEC("buffer_max_length", U32), DEC("buffer_mean_length", U32), DEC("net_ate_max_delay", U32),
    DEC("net_ate_cur_delay", U32), DEC("jb_max_num_delay", U32), DEC("jb_cur_num_delay", U32),
    DEC("pkt_recv_max_interval", U32), DEC("pkt_recv_mean_interval", U32), DEC("ui_sample_rate", I32),
    DEC("ui_channels", I32), DEC("en_codec_type", U32), DEC("ui_total_pkt_loss", U32),
    DEC("ui_buffer_total_length", U32), DEC("ui_buffer_cal_cnt", U32), DEC("ui_rec_pkt_cnt", U32),
    DEC("i_channel_id", I32), DEC("ui_dst_inc_bytes", U32), DEC("ui_recv_redn_rate", U32),
    DEC("ui_plc_count", U32),
};
const uint32_t g_rtcStatsAudioDecSlotRowCount = RtcStatsRowCount(g_rtcStatsAudioDecSlotRows);

// "real_band_width" is written once: a second member of the same key
// would always be 0 and win for readers that keep the last.
constexpr RtcStatsField g_rtcStatsAudioOverallEncRows[] = {
    BODY(kBandwidthLayout, "real_band_width", U32), ZERO("tmmbr", I32), ZERO("video_tmmbr", I32),
    ZERO("resp_band_width", I32), ZERO("bytes", I64), ZERO("pkt_loss", F32),
};
const uint32_t g_rtcStatsAudioOverallEncRowCount = RtcStatsRowCount(g_rtcStatsAudioOverallEncRows);

// Only the bandwidth comes from the body. The two zero members share their keys and number types
// with the encoding table, though in another order.
constexpr RtcStatsField g_rtcStatsAudioOverallDecRows[] = {
    BODY(kBandwidthLayout, "real_band_width", U32), ZERO("pkt_loss", F32), ZERO("bytes", I64),
};
const uint32_t g_rtcStatsAudioOverallDecRowCount = RtcStatsRowCount(g_rtcStatsAudioOverallDecRows);

// Stops at total_adjust_value, at body offset 48. The next field, at 52, begins the first count
// array, which AddCountArrays writes after these rows.
constexpr RtcStatsField g_rtcStatsAudioCapPlayRows[] = {
    BODY(kCapPlayLayout, "cur_buf_cache", U32), BODY(kCapPlayLayout, "max_buf_cache", U32),
    BODY(kCapPlayLayout, "rec_dev_cache", U32), BODY(kCapPlayLayout, "play_dev_cache", U32),
    BODY(kCapPlayLayout, "max_dev_cache", U32), BODY(kCapPlayLayout, "buf_num_writen", U32),
    BODY(kCapPlayLayout, "buf_num_readed", U32), BODY(kCapPlayLayout, "full_ref_cnt", U32),
    BODY(kCapPlayLayout, "empty_ref_cnt", U32), BODY(kCapPlayLayout, "adjust_buf_cnt", U32),
    BODY(kCapPlayLayout, "max_adjust_value", U32), BODY(kCapPlayLayout, "min_adjust_value", U32),
    BODY(kCapPlayLayout, "total_adjust_value", U32),
};
const uint32_t g_rtcStatsAudioCapPlayRowCount = RtcStatsRowCount(g_rtcStatsAudioCapPlayRows);
// Counted from the start of the record like the row offsets, because AddCountArray receives the
// record and not its body. The value is the body's offset plus 52.
const uint32_t g_rtcStatsUnexceptAdjustOffset = kBodyBase + FieldOffset(kCapPlayLayout, "unexcept_adjust_cnt");
// The body's offset plus 64, twelve bytes after the first array. The two arrays touch, so a wrong
// element count in the encoder would read from one into the other.
const uint32_t g_rtcStatsBurstExceptionOffset = kBodyBase + FieldOffset(kCapPlayLayout, "burst_exception_cnt");

// "capture_abnormal" stands between the scale and the volume in the JSON but takes no bytes in the
// block, so the rows after it still find their fields by name.
constexpr RtcStatsField g_rtcStatsMicRows[] = {
    BODY(kMicLayout, "src_cap_vel", U32), BODY(kMicLayout, "src_cap_nel", U32),
    BODY(kMicLayout, "src_mic_vol_scale", F32), ZERO("capture_abnormal", I32), BODY(kMicLayout, "mic_vol", U8),
    BODY(kMicLayout, "mic_recoder_err_num", U32),
};
const uint32_t g_rtcStatsMicRowCount = RtcStatsRowCount(g_rtcStatsMicRows);

// The volume is read as U8 at offset 8, so the padding behind it does not enter the value. The
// zero scale is a float like the microphone's scale, though here it has no source.
constexpr RtcStatsField g_rtcStatsSpeakerRows[] = {
    BODY(kSpeakerLayout, "dst_down_vel", U32), BODY(kSpeakerLayout, "dst_down_nel", U32),
    BODY(kSpeakerLayout, "speaker_vol", U8), ZERO("speaker_soft_scale", F32),
    BODY(kSpeakerLayout, "speaker_play_err_num", U32),
};
const uint32_t g_rtcStatsSpeakerRowCount = RtcStatsRowCount(g_rtcStatsSpeakerRows);

}  // extern "C"
