// WAV handler: linear PCM (8 or 16 bits), A-law and mu-law (converted
// here), one or two channels. Reading mixes two channels into one; writing
// interleaves two inputs as two channels and keeps the header's sizes in
// step with every block.
#include <new>

#include "audio_engine/file/vme_file_backing.h"
#include "audio_engine/file/vme_file_handler.h"
#include "audio_engine/file/vme_g711.h"
#include "audio_engine/file/vme_wav_format.h"
#include "audio_engine/log/vme_log.h"

namespace {

// Reads and writes WAV audio as blocks of 16-bit samples, with one description of the format,
// info_, steering both directions. OpenRead fills it from the file's header and checks it;
// OpenWrite fills it from the request and writes the header. Read and Write rely on those checks
// for their buffer sizes and divisions, so one of the open methods must have succeeded first.
// Decode and Encode convert single samples between the file's coding and 16-bit linear.
constexpr uint32_t kG711Rate = 8000;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 48000;
// Tags of G.729 flavours: known, but no such codec here.
constexpr uint16_t kG729Tags[] = {68, 131, 140, 162, 307, 308};

#define FILE_LOG(level, ...) VME_LOG(VME_LOG_SLOT_CONF, level, __VA_ARGS__)

bool IsG711(uint32_t tag)
{
    return tag == VME_WAV_TAG_ALAW || tag == VME_WAV_TAG_ULAW;
}

// Reads one byte at p for A-law, mu-law and 8-bit data, and two bytes, low byte first, for 16-bit
// data.
int16_t Decode(uint32_t tag, uint16_t bits, const uint8_t *p)
{
    if (tag == VME_WAV_TAG_ALAW) {
        return VME_G711_AlawDecode(*p);
    }
    if (tag == VME_WAV_TAG_ULAW) {
        return VME_G711_UlawDecode(*p);
    }
    if (bits == 8) {
        // 8-bit WAV samples are unsigned around 128, so flipping the top bit after the shift
        // centres them: 128 gives 0, 0 gives -32768 and 255 gives 32512.
        return static_cast<int16_t>((*p << 8) ^ 0x8000);
    }
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// The counterpart of Decode. For 8 bits the division rounds towards zero, so -32768 gives 0, 32767
// gives 255 and values from -255 to 255 give 128.
void Encode(uint32_t tag, uint16_t bits, int16_t sample, uint8_t *p)
{
    if (tag == VME_WAV_TAG_ALAW) {
        *p = VME_G711_AlawEncode(sample);
    } else if (tag == VME_WAV_TAG_ULAW) {
        *p = VME_G711_UlawEncode(sample);
    } else if (bits == 8) {
        *p = static_cast<uint8_t>(sample / 256 + 128);
    } else {
        p[0] = static_cast<uint8_t>(sample);
        p[1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
    }
}

class CWavHandler final : public IFileHandler {
public:
    uint32_t OpenRead(const VME_FILE_HANDLER_REQ_STRU &req)
    {
        uint32_t ret = backing_.Open(req.stSource, false);
        if (ret != 0) {
            return ret;
        }
        if (VME_Wav_ReadHeader(&backing_, &info_) != 0) {
            return VME_FILE_ERR_CONTENT;
        }
        // Checked before the figures, so that these files get the missing-codec result instead of
        // the bad-content one.
        for (uint16_t tag : kG729Tags) {
            if (info_.usFormatTag == tag) {
                FILE_LOG(VME_LOG_ERROR, "WAV file: G.729 data (tag %u) cannot be decoded", tag);
                return VME_FILE_ERR_MEMORY;
            }
        }
        if (!FiguresAgree()) {
            FILE_LOG(VME_LOG_ERROR, "WAV file refused: tag %u, %u channels, %u Hz, %u bits, byte rate %u, align %u",
                     info_.usFormatTag, info_.usChannels, info_.uiSampleRate, info_.usBits, info_.uiByteRate,
                     info_.usBlockAlign);
            return VME_FILE_ERR_CONTENT;
        }
        // Rounded down so that 10 ms is a whole number of samples: 11025 Hz becomes 11000 and a
        // block has 110 samples.
        rate_ = info_.uiSampleRate - info_.uiSampleRate % 100;
        left_ = info_.uiDataSize;
        return VME_FILE_OK;
    }

    uint32_t OpenWrite(const VME_FILE_HANDLER_REQ_STRU &req)
    {
        if (req.uiChannels != 1 && req.uiChannels != 2) {
            return VME_FILE_ERR_REFUSED;
        }
        auto channels = static_cast<uint16_t>(req.uiChannels);
        // G.711 is written at 8000 Hz with 8 bits whatever rate and width the request names. The
        // PCM helper sets tag 1, so the real tag has to be stored after it.
        if (IsG711(req.uiFormatTag)) {
            VME_Wav_PcmInfo(&info_, kG711Rate, channels, 8);
            info_.usFormatTag = static_cast<uint16_t>(req.uiFormatTag);
        } else if (req.uiFormatTag == VME_WAV_TAG_PCM) {
            bool bitsOk = req.uiBitsPerSample == 8 || req.uiBitsPerSample == 16;
            uint32_t r = req.uiSampleRate;
            if (!bitsOk || (r != 8000 && r != 16000 && r != 24000 && r != 48000)) {
                return VME_FILE_ERR_REFUSED;
            }
            VME_Wav_PcmInfo(&info_, r, channels, static_cast<uint16_t>(req.uiBitsPerSample));
        } else if (req.uiFormatTag == VME_WAV_TAG_G729) {
            return VME_FILE_ERR_MEMORY;  // no G.729 encoder
        } else {
            return VME_FILE_ERR_REFUSED;
        }
        // The backing is opened after the request has passed its checks, so a refused format does
        // not touch the target.
        uint32_t ret = backing_.Open(req.stSource, true);
        if (ret != 0) {
            return ret;
        }
        if (VME_Wav_WriteHeader(&backing_, &info_) != 0) {
            return VME_FILE_ERR_CONTENT;
        }
        rate_ = info_.uiSampleRate;
        return VME_FILE_OK;
    }

    uint32_t Rate() const override { return rate_; }

    uint32_t Read(int16_t *samples) override
    {
        uint32_t count = rate_ / 100;
        uint32_t bytes = count * info_.usBlockAlign;
        // Room for the largest block the open checks admit: 480 frames of two 16-bit channels,
        // 1920 bytes.
        uint8_t block[VME_FILE_MAX_BLOCK * 4];
        // left_ keeps the read inside the data chunk, so chunks that follow it are not played as
        // sound. A remainder shorter than a block is skipped, and the rewind goes to the first
        // sample, not to the header.
        if (bytes > left_ || backing_.Read(block, bytes) != bytes) {
            left_ = info_.uiDataSize;
            return backing_.Seek(info_.lDataStart, SEEK_SET) == 0 ? VME_FILE_END : VME_FILE_ERR_CONTENT;
        }
        left_ -= bytes;
        uint32_t width = info_.usBlockAlign / info_.usChannels;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *frame = block + i * info_.usBlockAlign;
            int32_t sum = Decode(info_.usFormatTag, info_.usBits, frame);
            if (info_.usChannels == 2) {
                // The 32-bit sum holds two full-scale samples: 32767 + 32767 is 65534, and the
                // shift brings it back to 32767.
                sum = (sum + Decode(info_.usFormatTag, info_.usBits, frame + width)) >> 1;
            }
            samples[i] = static_cast<int16_t>(sum);
        }
        return VME_FILE_OK;
    }

    uint32_t Write(const int16_t *first, const int16_t *second) override
    {
        uint32_t count = rate_ / 100;
        uint32_t width = info_.usBlockAlign / info_.usChannels;
        uint8_t block[VME_FILE_MAX_BLOCK * 4] = {0};
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t *frame = block + i * info_.usBlockAlign;
            Encode(info_.usFormatTag, info_.usBits, first[i], frame);
            if (info_.usChannels == 2) {
                // A two-channel file must keep its frame size, so a missing second input is
                // written as silence.
                Encode(info_.usFormatTag, info_.usBits, second != nullptr ? second[i] : 0, frame + width);
            }
        }
        uint32_t bytes = count * info_.usBlockAlign;
        if (backing_.Write(block, bytes) != bytes) {
            return VME_FILE_ERR_CONTENT;
        }
        // The size grows after the samples are written, so the header does not count a block that
        // failed. The update also brings the position back to the end, where the next block goes.
        info_.uiDataSize += bytes;
        return VME_Wav_UpdateSizes(&backing_, info_.uiDataSize) == 0 ? VME_FILE_OK : VME_FILE_ERR_CONTENT;
    }

private:
    // The header's figures must agree with each other, so that a crafted
    // header cannot size a block beyond the buffers.
    bool FiguresAgree() const
    {
        const VME_WAV_INFO_STRU &i = info_;
        // Rules out zero channels, by which Read and Write divide.
        if (i.usChannels < 1 || i.usChannels > 2) {
            return false;
        }
        if (IsG711(i.usFormatTag)) {
            return i.uiSampleRate == kG711Rate && i.usBits == 8 && i.usBlockAlign == i.usChannels &&
                   i.uiByteRate == i.usChannels * kG711Rate;
        }
        if (i.usFormatTag != VME_WAV_TAG_PCM || (i.usBits != 8 && i.usBits != 16) || i.uiSampleRate < kMinRate ||
            i.uiSampleRate > kMaxRate) {
            return false;
        }
        // For two channels of 16 bits this is 4, and at 48000 Hz the byte rate must be 192000.
        // Together with the rate limit it bounds a block to the 1920 bytes of Read's buffer.
        uint32_t align = i.usChannels * i.usBits / 8U;
        return i.usBlockAlign == align && i.uiByteRate == i.uiSampleRate * align;
    }

    CFileBacking backing_;
    VME_WAV_INFO_STRU info_ {};
    uint32_t rate_ = 0;
    // Bytes of the data chunk not yet read in this pass; used for reading.
    uint32_t left_ = 0;
};

}  // namespace

uint32_t VME_FileHandler_CreateWav(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out)
{
    auto *handler = new (std::nothrow) CWavHandler();
    if (handler == nullptr) {
        return VME_FILE_ERR_MEMORY;
    }
    // Mode 1 writes; other values open for reading.
    uint32_t ret = req->uiMode == 1 ? handler->OpenWrite(*req) : handler->OpenRead(*req);
    if (ret != 0) {
        delete handler;
        return ret;
    }
    *out = handler;
    return VME_FILE_OK;
}
