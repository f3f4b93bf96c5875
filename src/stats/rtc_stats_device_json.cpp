// Encoders of the device and media-state records: the body's members after
// the head's, in the order the collector reads them. Statistics thread.
#include <stddef.h>

#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_json_fields.h"

namespace {

// Describes the JSON body of each device and media-state record as a table of names, field kinds
// and member offsets, and passes it to one shared encoder. The row order sets the order of the
// JSON members and may differ from the struct: here opt comes before name, though the struct has
// them the other way round. A field kind has to match the width of its member.
const RtcStatsField kSetDeviceRows[] = {
    {"type", RTC_STATS_FIELD_U16, offsetof(RtcStatsSetDeviceRecord, type)},
    {"opt", RTC_STATS_FIELD_U32, offsetof(RtcStatsSetDeviceRecord, opt)},
    {"name", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsSetDeviceRecord, name)},
    {"result", RTC_STATS_FIELD_U32, offsetof(RtcStatsSetDeviceRecord, result)},
};

const RtcStatsField kDeviceListRows[] = {
    {"device_nums", RTC_STATS_FIELD_U32, offsetof(RtcStatsDeviceListRecord, deviceNums)},
    {"device_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsDeviceListRecord, deviceList)},
};

const RtcStatsField kDeviceChangedRows[] = {
    {"type", RTC_STATS_FIELD_U16, offsetof(RtcStatsDeviceChangedRecord, type)},
    {"name", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsDeviceChangedRecord, name)},
    {"state", RTC_STATS_FIELD_U16, offsetof(RtcStatsDeviceChangedRecord, state)},
};

// Here opt is text, while the set-device record has a number under the same name.
const RtcStatsField kStartSendingRows[] = {
    {"type", RTC_STATS_FIELD_U8, offsetof(RtcStatsStartSendingRecord, type)},
    {"opt", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsStartSendingRecord, opt)},
};

const RtcStatsField kStartCaptureRows[] = {
    {"type", RTC_STATS_FIELD_U8, offsetof(RtcStatsStartCaptureRecord, type)},
    {"dev_name", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsStartCaptureRecord, devName)},
};

const RtcStatsField kMediaExceptionRows[] = {
    {"type", RTC_STATS_FIELD_U8, offsetof(RtcStatsMediaExceptionRecord, type)},
    {"muid", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsMediaExceptionRecord, muid)},
    {"type_desc", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsMediaExceptionRecord, typeDesc)},
    {"err_log", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsMediaExceptionRecord, errLog)},
};

// The record struct has no result member, so that row has offset 0 in place of an offsetof.
const RtcStatsField kScreenShareRows[] = {
    {"action", RTC_STATS_FIELD_U8, offsetof(RtcStatsScreenShareRecord, action)},
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsScreenShareRecord, requestId)},
    {"result", RTC_STATS_FIELD_ZERO_I32, 0},
};

const RtcStatsField kMuteRows[] = {
    {"opt", RTC_STATS_FIELD_U16, offsetof(RtcStatsMuteRecord, opt)},
};

const RtcStatsField kEnableLocalVideoRows[] = {
    {"muid", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsEnableLocalVideoRecord, muid)},
    {"opt", RTC_STATS_FIELD_U32, offsetof(RtcStatsEnableLocalVideoRecord, opt)},
};

// Takes the table by reference to an array, so its length is deduced and the row count cannot
// drift from the table. A plain pointer would lose the length.
template <size_t N>
char *Encode(void *record, const char *nullName, const RtcStatsField (&rows)[N])
{
    return rtcStatsEncodeRecord(record, nullName, rows, RtcStatsRowCount(rows));
}

}  // namespace

extern "C" {

// Like the other encoders here it takes an untyped pointer, so the compiler cannot check the
// record. The caller must pair each track id with its own encoder, or the offsets would be applied
// to a different struct.
char *rtcStatsAdaptJsonSetDevice(void *record)
{
    return Encode(record, "setDevice is null!", kSetDeviceRows);
}

char *rtcStatsAdaptJsonDeviceListInfo(void *record)
{
    return Encode(record, "deviceListInfo is null!", kDeviceListRows);
}

char *rtcStatsAdaptJsonDeviceChanged(void *record)
{
    return Encode(record, "deviceChanged is null!", kDeviceChangedRows);
}

char *rtcStatsAdaptJsonStartSending(void *record)
{
    return Encode(record, "encoderStart is null!", kStartSendingRows);
}

char *rtcStatsAdaptJsonStartCapture(void *record)
{
    return Encode(record, "captureStart is null!", kStartCaptureRows);
}

char *rtcStatsAdaptJsonMediaException(void *record)
{
    return Encode(record, "mediaException is null!", kMediaExceptionRows);
}

char *rtcStatsAdaptJsonScreenShare(void *record)
{
    return Encode(record, "screenShare is null!", kScreenShareRows);
}

// Mute changes are reported as set-device records, so this encoder has no producer to feed it.
char *rtcStatsAdaptJsonMute(void *record)
{
    return Encode(record, "mutedInfo is null!", kMuteRows);
}

char *rtcStatsAdaptJsonEnableLocalVideo(void *record)
{
    return Encode(record, "enableLocalVideo is null!", kEnableLocalVideoRows);
}

}  // extern "C"
