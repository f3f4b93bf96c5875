// RIFF/WAVE header reading and writing, little-endian whatever the host.
#include "audio_engine/file/vme_wav_format.h"

#include <cstring>


namespace {

// Parses and produces WAV headers through a file backing, byte by byte so that host order does not
// matter. Reading walks the chunks until it finds the data; writing lays out a fixed header, which
// is later patched in place as data is added. The patch offsets below fit that fixed layout, so
// the size update is meant for files begun with the header writer here.
constexpr uint32_t kFmtMin = 16;
constexpr long kRiffSizeAt = 4;
constexpr long kDataSizeAt = 40;
// The RIFF size leaves out its own 8-byte prefix: 44 header bytes less 8 are 36.
constexpr uint32_t kRiffOverhead = 36;

uint32_t Le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void Put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool ReadExact(CFileBacking *file, uint8_t *buffer, size_t count)
{
    return file->Read(buffer, count) == count;
}

bool WriteSize(CFileBacking *file, long at, uint32_t value)
{
    uint8_t bytes[4];
    Put32(bytes, value);
    return file->Seek(at, SEEK_SET) == 0 && file->Write(bytes, sizeof(bytes)) == sizeof(bytes);
}

}  // namespace

uint32_t VME_Wav_ReadHeader(CFileBacking *file, VME_WAV_INFO_STRU *info)
{
    if (file == nullptr || info == nullptr || file->Seek(0, SEEK_SET) != 0) {
        return 1;
    }
    uint8_t riff[12];
    if (!ReadExact(file, riff, sizeof(riff)) || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
        return 1;
    }
    bool haveFormat = false;
    // Ends at the data chunk, or with a failure once another chunk header cannot be read in full.
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExact(file, chunk, sizeof(chunk))) {
            return 1;
        }
        uint32_t size = Le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[kFmtMin];
            if (size < kFmtMin || !ReadExact(file, fmt, sizeof(fmt))) {
                return 1;
            }
            info->usFormatTag = Le16(fmt);
            info->usChannels = Le16(fmt + 2);
            info->uiSampleRate = Le32(fmt + 4);
            info->uiByteRate = Le32(fmt + 8);
            info->usBlockAlign = Le16(fmt + 12);
            info->usBits = Le16(fmt + 14);
            haveFormat = true;
            // What is left of a longer format chunk is skipped below: with a size of 18, the 2
            // extra bytes are passed over.
            size -= kFmtMin;
        } else if (memcmp(chunk, "data", 4) == 0) {
            // Without a format ahead of them the samples could not be interpreted, so this order
            // is required.
            if (!haveFormat) {
                return 1;
            }
            info->uiDataSize = size;
            // Remembered so that a reader can return to the first sample, wherever the chunks
            // before it have put it.
            info->lDataStart = file->Tell();
            return info->lDataStart < 0 ? 1U : 0U;
        }
        // Chunks are padded to an even size.
        long skip = static_cast<long>(size) + static_cast<long>(size & 1U);
        if (file->Seek(skip, SEEK_CUR) != 0) {
            return 1;
        }
    }
}

void VME_Wav_PcmInfo(VME_WAV_INFO_STRU *info, uint32_t rate, uint16_t channels, uint16_t bits)
{
    if (info == nullptr) {
        return;
    }
    info->usFormatTag = VME_WAV_TAG_PCM;
    info->usChannels = channels;
    info->uiSampleRate = rate;
    info->usBits = bits;
    // Bytes of one frame over its channels: 2 channels of 16 bits give 4, and at 16000 Hz a byte
    // rate of 64000.
    info->usBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    info->uiByteRate = rate * info->usBlockAlign;
    info->uiDataSize = 0;
    info->lDataStart = VME_WAV_HEADER_BYTES;
}

// Both pointers must be valid and h must have room for 44 bytes; neither is checked here.
void VME_Wav_BuildHeader(const VME_WAV_INFO_STRU *info, uint8_t h[VME_WAV_HEADER_BYTES])
{
    memcpy(h, "RIFF", 4);
    // 320 bytes of samples give a RIFF size of 356, and a file without samples 36.
    Put32(h + 4, info->uiDataSize + kRiffOverhead);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, kFmtMin);
    Put16(h + 20, info->usFormatTag);
    Put16(h + 22, info->usChannels);
    Put32(h + 24, info->uiSampleRate);
    Put32(h + 28, info->uiByteRate);
    Put16(h + 32, info->usBlockAlign);
    Put16(h + 34, info->usBits);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, info->uiDataSize);
}

uint32_t VME_Wav_WriteHeader(CFileBacking *file, const VME_WAV_INFO_STRU *info)
{
    if (file == nullptr || info == nullptr) {
        return 1;
    }
    uint8_t h[VME_WAV_HEADER_BYTES];
    VME_Wav_BuildHeader(info, h);
    if (file->Seek(0, SEEK_SET) != 0 || file->Write(h, sizeof(h)) != sizeof(h)) {
        return 1;
    }
    return 0;
}

uint32_t VME_Wav_UpdateSizes(CFileBacking *file, uint32_t dataSize)
{
    if (file == nullptr) {
        return 1;
    }
    bool ok = WriteSize(file, kRiffSizeAt, dataSize + kRiffOverhead) && WriteSize(file, kDataSizeAt, dataSize);
    // Patching the data size leaves the position at offset 44. Without the seek to the end, the
    // next block would overwrite the first samples.
    return ok && file->Seek(0, SEEK_END) == 0 ? 0U : 1U;
}
