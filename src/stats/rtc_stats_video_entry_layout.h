/* The layouts of media control's video encoder and decoder entries with
 * every field named, and a reader of one field by name: the quality
 * records' member tables and the statistics notifies read the same
 * fields. C++ only. */
#ifndef DODADA_STATS_RTC_STATS_VIDEO_ENTRY_LAYOUT_H
#define DODADA_STATS_RTC_STATS_VIDEO_ENTRY_LAYOUT_H

#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "media_layer/common/media_video_stats_records.h"
#include "stats/rtc_stats_entry_layout.h"

namespace rtc_stats {

inline constexpr EntryField kEncLayout[] = {
    {"ssrc", 4}, {"roc", 4}, {"expect_pic_w", 4}, {"expect_pic_h", 4}, {"image_width", 4}, {"image_height", 4},
    {"frame_rate", 4}, {"ui_first_send_seq", 4}, {"-unreported", 4}, {"redn_rate", 4},
    {"ui_no_ref_redundance_rate", 4}, {"ui_enc_max_bit_rate_set", 4}, {"ui_enc_min_bit_rate_set", 4},
    {"ui_enc_current_bit_rate_set", 4}, {"ui_max_encode_delay", 4}, {"ui_min_encode_delay", 4},
    {"ui_mean_encode_delay", 4}, {"ui_current_encode_delay", 4}, {"ui_buffer_data", 4}, {"first_req_count", 4},
    {"ui_snd_fir_frame_key_count", 4}, {"ui_snd_fir_frame_arq_count", 4}, {"ui_snd_fir_frame_period_count", 4},
    {"first_frame_count", 4}, {"ui_max_channel_encode_delay", 4}, {"ui_min_channel_encode_delay", 4},
    {"ui_mean_channel_encode_delay", 4}, {"ui_current_channel_encode_delay", 4},
    {"ui_enc_frame_counts", 8}, {"frame_count", 8}, {"ui_enc_bytes_out", 8}, {"bytes", 8}, {"pkts", 8},
    {"ui_estimate_bitrate", 8}, {"ui_red_bytes_out", 8}, {"ui_nack_bytes_out", 8}, {"ui_enc_over_time_cnt", 8},
    {"ui_enc_delay_over_time_cnt", 8}, {"ui_channel_encode_over_time_cnt", 8},
    {"ui_before_pre_process_frm_cnt", 8}, {"ui_after_pre_process_frm_cnt", 8},
    {"repeat_red_pkt_count", 4}, {"usable_bitrate", 4}, {"available_enc_bitrate", 4},
    {"send_pkt_hungry_cnt", 2}, {"send_buffer_frm_cnt", 2}, {"advanced_frame_cnt", 8}, {"base_frame_cnt", 8},
    {"avg_pre_process_time_in_period", 2}, {"max_pre_process_time", 2}, {"before_encode_lost_frm_cnt", 4},
    {"us_sent_mean_lost_rate", 2}, {"ui_mean_r_t_t", 4}, {"pkt_loss", 2}, {"ui_cumulative_lost", 4},
    {"ui_extended_max_seq_num", 4}, {"jitter", 4}, {"rtt", 4}, {"max_cont_loss", 2}, {"expect_frame_rate", 4},
    {"bit_rate", 4}, {"ui_pkt_rate", 4}, {"ui_send_bit_rate", 4}, {"f_key_redundance_rate", 2},
    {"f_ref_redundance_rate", 2}, {"f_no_ref_redundance_rate", 2}, {"e_enc_protocol", 4},
    {"before_encode_frames_rate", 4}, {"before_send_frames_rate", 4}, {"after_send_frames_rate", 4},
    {"data_cache_bytes", 4}, {"input_frame_cnt", 4}, {"input_pacing_pkt_cnt", 4}, {"input_pacing_fec_pkt_cnt", 4},
    {"input_pacing_arq_pkt_cnt", 4}, {"send_fec_pkt_cnt", 4}, {"send_arq_pkt_cnt", 4},
    {"nack_not_rsp_for_not_find_cnt", 4}, {"nack_not_rsp_for_key_cnt", 4}, {"nack_not_rsp_for_rtt_cnt", 4},
    {"nack_not_rsp_for_time_cnt", 4}, {"nack_not_rsp_for_bw_cnt", 4}, {"deliver_red_rate", 4},
    {"output_frame_cnt", 4},
};

inline constexpr EntryField kDecLayout[] = {
    {"ssrc", 4}, {"roc", 4}, {"jitter", 4}, {"rtt", 4}, {"expect_pic_w", 4}, {"expect_pic_h", 4},
    {"image_width", 4}, {"image_height", 4}, {"ui_first_rcv_seq", 4}, {"jb_depth", 4}, {"ui_max_decode_delay", 4},
    {"ui_min_decode_delay", 4}, {"ui_mean_decode_delay", 4}, {"ui_current_decode_delay", 4},
    {"ui_max_channel_decode_delay", 4}, {"ui_min_channel_decode_delay", 4}, {"ui_mean_channel_decode_delay", 4},
    {"ui_current_channel_decode_delay", 4}, {"fir_req_cnt", 4}, {"ui_abnormal_pkt_count", 4},
    {"parse_srtp_fail", 4}, {"ui_codec_pt_error", 4}, {"-decode_error", 4}, {"ui_no_dec_data_cnt", 4},
    {"bytes", 8}, {"jb_discard_bytes", 8}, {"pkts", 8}, {"real_lost_pkt_cnt", 8}, {"net_lost_pkt_counts", 8},
    {"rcv_frame_counts", 8}, {"dec_frame_cnt", 8}, {"dec_bytes_out", 8}, {"fir_frame_cnt", 8},
    {"rcv_red_bytes", 8}, {"freeze_200ms_cnt", 8}, {"freeze_600ms_cnt", 8}, {"freeze_1000ms_cnt", 8},
    {"freeze_200ms_time", 8}, {"freeze_600ms_time", 8}, {"freeze_1000ms_time", 8},
    {"dec_delay_over_time_cnt", 8}, {"channel_decode_over_time_cnt", 8}, {"dec_non_key_frame_size", 8},
    {"dec_non_key_frame_cnt", 8}, {"dec_key_frame_cnt", 8}, {"dec_key_frame_size", 8},
    {"frame_rate", 2}, {"us_loss_frame_rate", 2}, {"bit_rate", 4}, {"ui_pkt_rate", 4},
    {"us_residual_pkt_loss", 2}, {"max_cont_lost_pkts", 4}, {"ul_decoder_start_time", 8}, {"buffered", 8},
    {"pkt_loss", 2}, {"us_mean_pkt_loss", 2}, {"ui_mean_rtt", 4}, {"e_dec_protocol", 4}, {"freeze_cnt", 2},
    {"act_dec_runtime", 4}, {"ui_distribute_tmmbr", 4}, {"frame_fail_cnt", 4}, {"advanced_frame_count", 8},
    {"base_frame_count", 8}, {"before_postprocess_frames_rate", 4}, {"after_postprocess_frames_rate", 4},
    {"lost_pkt_cnt", 4}, {"red_rate", 4}, {"recover_rate", 4}, {"jb_listpacket_num", 4}, {"not_recv_pkt_cnt", 4},
    {"not_recv_pkt_total_time", 8}, {"nack_request_cnt", 4}, {"send_key_request_cnt", 4}, {"jb_jitter", 4},
    {"recv_frame_rate", 4}, {"recv_base_layer_frame_cnt", 4}, {"recv_mid_layer_frame_cnt", 4},
    {"recv_out_layer_frame_cnt", 4}, {"jb_total_frame_cnt", 4}, {"jb_listframe_num", 4},
    {"output_total_freezetime", 8}, {"output_freeze_cnt", 4}, {"ref_frame_error_cnt", 4},
    {"force_out4_key_cnt", 4}, {"force_out4_struct_cnt", 4}, {"current_output_diftime", 8},
    {"current_complete_type", 4}, {"jb_base_layer_frame_num", 4}, {"jb_mid_layer_frame_num", 4},
    {"jb_out_layer_frame_num", 4},
};

/* The named field of an entry, read at its own width (checked at compile
 * time against T) and widened to uint64_t. */
template <size_t N>
constexpr size_t CheckedOffset(const EntryField (&layout)[N], std::string_view name, size_t width)
{
    return FieldWidth(layout, name) == width ? FieldOffset(layout, name) : throw "width mismatch";
}

template <typename T, typename Entry>
T ReadField(const Entry &entry, size_t offset)
{
    T value{};
    memcpy(&value, reinterpret_cast<const unsigned char *>(&entry) + offset, sizeof(T));
    return value;
}

}  // namespace rtc_stats

/* Reads field NAME of type T from a video encoder or decoder entry. */
#define RTC_STATS_ENC_FIELD(T, entry, name) \
    (rtc_stats::ReadField<T>((entry), std::integral_constant<size_t, rtc_stats::CheckedOffset(rtc_stats::kEncLayout, name, sizeof(T))>::value))
#define RTC_STATS_DEC_FIELD(T, entry, name) \
    (rtc_stats::ReadField<T>((entry), std::integral_constant<size_t, rtc_stats::CheckedOffset(rtc_stats::kDecLayout, name, sizeof(T))>::value))

#endif
