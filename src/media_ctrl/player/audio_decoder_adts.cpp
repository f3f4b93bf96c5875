// The audio file decoder's reader of raw ADTS AAC files: walks the frame
// headers once to compute the file's duration, which raw ADTS files do not
// carry.
#include <limits.h>
#include <stdio.h>

#include "media_ctrl/player/audio_decoder.h"
#include "support/rtc_log.h"

namespace {

// Works out the playing time of a raw ADTS file by counting its frames and multiplying by the time
// of one. ReadAdtsHeader checks that a sync word exists, takes the rate and channel count from the
// header at the start into a new stream, then steps from frame to frame with AdtsFrameLength. Both
// methods move the read position of format_->pb, so header reads begin with an absolute seek, and
// the format is sent back to its start after the walk.
constexpr int kAdtsSamplesPerFrame = 1024;
constexpr int kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// The mask ignores the version and protection bits but wants both layer bits zero: FF F1 and FF F9
// match, FF FB (an MPEG Layer III header) does not.
bool IsAdtsSync(const unsigned char *bytes)
{
    return bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0;
}

}  // namespace

// The frame length of the ADTS frame at offset, or 0 when there is none.
int32_t AudioDecoder::AdtsFrameLength(int64_t offset)
{
    AVIOContext *io = format_->pb;
    unsigned char head[3] = {};
    if (ops_->byteSeek(io, offset, SEEK_SET) < 0 || ops_->byteRead(io, head, 2) != 2 || !IsAdtsSync(head)) {
        return 0;
    }
    int protectionAbsent = head[1] & 1;
    if (ops_->byteSeek(io, offset + 3, SEEK_SET) < 0 || ops_->byteRead(io, head, 3) != 3) {
        return 0;
    }
    // The 13-bit length is split 2, 8 and 3 bits over bytes 3 to 5 and includes the header: low
    // bits 0, then 0x2E and 0x60, give 368 + 3 = 371.
    int32_t length = ((head[0] & 3) << 11) | (head[1] << 3) | (head[2] >> 5);
    int32_t header = protectionAbsent != 0 ? 7 : 9;
    // A frame cannot be shorter than its own header (9 bytes with a CRC), so a nonzero result
    // moves the caller's walk on by at least 7 bytes.
    return length < header ? 0 : length;
}

void AudioDecoder::SetStreamTimeBase(AVStream *stream, int index, int num, int den)
{
    int newNum = 0;
    int newDen = 0;
    if (ops_->reduce(&newNum, &newDen, num, den, INT_MAX) == 0) {
        RTC_LOG_INF("Avpriv_set_pts_info st:%d has too large timebase, reducing", index);
    } else if (newNum != num) {
        RTC_LOG_INF("Avpriv_set_pts_info st:%d removing common factor %d from timebase", index, num / newNum);
    }
    // An unusable fraction leaves the stream's time base as it was.
    if (newNum <= 0 || newDen <= 0) {
        RTC_LOG_ERR("Avpriv_set_pts_info Ignoring attempt to set invalid timebase %d/%d for st:%d", newNum, newDen,
                    index);
        return;
    }
    stream->time_base = AVRational {newNum, newDen};
    stream->pts_wrap_bits = 64;
}

// A result of 0 does not promise a duration: after an unlisted rate, a channel count of 0 or a
// broken frame chain, durationField keeps the caller's value.
int32_t AudioDecoder::ReadAdtsHeader(int64_t *durationField)
{
    AVStream *stream = ops_->newStream(format_, nullptr);
    if (stream == nullptr) {
        return AVERROR(ENOMEM);
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = format_->streams[streamIndex_]->codecpar->codec_id;
    AVIOContext *io = format_->pb;

    // Find the first sync word within the probe size.
    if (ops_->byteSeek(io, 0, SEEK_SET) < 0) {
        return AVERROR_INVALIDDATA;
    }
    bool found = false;
    unsigned state = static_cast<unsigned>(ops_->byteReadOne(io));
    while (ops_->byteAtEnd(io) == 0 && ops_->byteSeek(io, 0, SEEK_CUR) < format_->probesize) {
        // Keeping the last two bytes finds a sync word at odd offsets too: FF then F1 gives
        // 0xFFF1, and the shift leaves 0xFFF.
        state = ((state << 8) | static_cast<unsigned>(ops_->byteReadOne(io))) & 0xFFFF;
        if ((state >> 4) == 0xFFF) {
            found = true;
            (void)ops_->byteSeek(io, -2, SEEK_CUR);
            break;
        }
    }
    if (!found) {
        return AVERROR_INVALIDDATA;
    }

    (void)ops_->seek(format_, -1, 0, AVSEEK_FLAG_ANY);
    unsigned char head[2] = {};
    if (ops_->byteSeek(io, 2, SEEK_SET) < 0 || ops_->byteRead(io, head, 2) < 2) {
        RTC_LOG_ERR("AdtsAacReadHeader avio_read header error");
        return 0;
    }
    stream->codecpar->profile = head[0] >> 6;
    RTC_LOG_INF("AdtsAacReadHeader profile %d", stream->codecpar->profile);
    stream->codecpar->frame_size = kAdtsSamplesPerFrame;
    // Example: bytes 0x50 0x80 give profile 1, rate index 4 (44100 Hz) and 2 channels. Indexes 12
    // to 15 are outside the table and yield rate 0.
    unsigned rateIndex = (head[0] >> 2) & 0xF;
    int rate = rateIndex < sizeof(kAdtsRates) / sizeof(kAdtsRates[0]) ? kAdtsRates[rateIndex] : 0;
    if (rate == 0) {
        RTC_LOG_ERR("AdtsAacReadHeader read sampletare error");
        return 0;
    }
    stream->codecpar->sample_rate = rate;
    RTC_LOG_INF("AdtsAacReadHeader sr %d", rate);
    int channels = ((head[0] & 1) << 2) | (head[1] >> 6);
    if (channels == 0) {
        RTC_LOG_ERR("AdtsAacReadHeader read channel error");
        return 0;
    }
    ops_->uninitChannelLayout(&stream->codecpar->ch_layout);
    ops_->defaultChannelLayout(&stream->codecpar->ch_layout, channels);
    RTC_LOG_INF("AdtsAacReadHeader channel %d", channels);
    SetStreamTimeBase(stream, stream->index, 1, rate);

    int64_t size = ops_->byteSize(io);
    RTC_LOG_INF("AdtsAacReadHeader streamSize %d", static_cast<int>(size));
    int64_t frames = 0;
    if (size >= 1) {
        for (int64_t offset = 0; offset < size; ++frames) {
            int32_t length = AdtsFrameLength(offset);
            if (length == 0) {
                // No duration; the file is still decoded from its start.
                (void)ops_->seek(format_, -1, 0, AVSEEK_FLAG_ANY);
                return 0;
            }
            offset += length;
        }
        RTC_LOG_INF("AdtsAacReadHeader numFrames %d", static_cast<int>(frames));
    }
    // Rounded up to whole microseconds: at 44100 Hz a frame lasts 23220 us, so 1000 frames make
    // 23220000 us.
    int64_t frameUs = (static_cast<int64_t>(kAdtsSamplesPerFrame) * 1000000 + rate - 1) / rate;
    int64_t totalUs = frames * frameUs;
    RTC_LOG_INF("AdtsAacReadHeader mFrameDurationUs %d", static_cast<int>(frameUs));
    RTC_LOG_INF("AdtsAacReadHeader duration %d", static_cast<int>(totalUs));
    stream->duration = totalUs / 1000000;
    format_->duration = totalUs / 1000000;
    *durationField = totalUs / 1000000;
    (void)ops_->seek(format_, -1, 0, AVSEEK_FLAG_ANY);
    return 0;
}
