// The audio-file layer's WAV reader on arbitrary bytes from memory: header
// walk, figure checks, block reads to the end and a rewind. With
// DODADA_FUZZ_SEED_DIR set, small valid files (PCM mono and stereo, 8-bit,
// A-law, mu-law, a chunk before the data) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio_engine/file/vme_file.h"

namespace {

// Appends the value low byte first, as RIFF wants it: 16 in four bytes becomes 10 00 00 00 in hex.
// At most four bytes may be asked for, since the shift would otherwise exceed the value's width.
void Put(std::vector<uint8_t> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool list)
{
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    // A fiftieth of a second of sound: 44100 Hz stereo at 16 bits gives 882 blocks of 4 bytes,
    // 3528 in all.
    std::vector<uint8_t> data(static_cast<size_t>(rate / 50) * align, 0x35);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36, and the LIST chunk adds 12.
    Put(b, static_cast<uint32_t>(36 + data.size() + (list ? 12 : 0)), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, tag, 2);
    Put(b, channels, 2);
    Put(b, rate, 4);
    Put(b, rate * align, 4);
    Put(b, align, 2);
    Put(b, bits, 2);
    if (list) {
        // A chunk whose body is just its 4-byte type; the reader has to step over it to find the
        // data.
        b.insert(b.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, static_cast<uint32_t>(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

void WriteSeeds(const std::string &dir)
{
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"pcm16_mono", Wav(1, 1, 16000, 16, false)},   {"pcm16_stereo", Wav(1, 2, 44100, 16, true)},
                 {"pcm8", Wav(1, 1, 8000, 8, false)},           {"alaw", Wav(6, 2, 8000, 8, false)},
                 {"ulaw", Wav(7, 1, 8000, 8, true)}};
    for (const auto &seed : seeds) {
        std::ofstream out(dir + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Exactly the input's size, so a read past it is caught. The request carries only a pointer,
    // so the copy must outlive the close.
    std::vector<uint8_t> copy(data, data + size);
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_MEMORY, copy.data(), static_cast<uint32_t>(copy.size())};
    req.uiFormat = VME_FILE_FORMAT_WAV;
    req.fGain = 1.0F;
    VME_FILE_STRU *file = nullptr;
    if (VME_File_Open(&file, &req, VME_FILE_MODE_READ) != VME_FILE_OK) {
        return 0;
    }
    int16_t samples[480];
    // 960 is the buffer's size in bytes, 480 samples of 2 bytes, or 10 ms of mono at 48000 Hz.
    VME_AUDIO_FRAME_STRU frame {samples, 960, 48000, 16, 1, 0, 0, 0, 0};
    // Stops at the first block that is not OK; the cap of 64 bounds the time one input can take.
    for (int i = 0; i < 64 && VME_File_Read_PreProcess(file, &frame) == VME_FILE_OK; ++i) {
    }
    VME_File_Close(file);
    return 0;
}
