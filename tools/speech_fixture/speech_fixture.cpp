/*
 * Produces audio test material: speech and noise rendered by external command-line programs, and
 * synthetic room echo computed in memory. The generators run espeak-ng and sox through RunProgram,
 * let them write WAV files into a directory given by the caller, and load the result with
 * ReadWavMono16. Failure there shows up as an empty vector. MakeRoomResponse supplies the impulse
 * response that MakeEcho convolves with a far-end signal.
 */
#include "speech_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace dodada_fixture {

bool RunProgram(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv) {
        // The pointers refer to the strings in argv, which outlive the spawn call; the cast only
        // satisfies the char * signature.
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    // posix_spawn, not fork: a fork copies the page tables of the calling
    // test program (hundreds of MB under AddressSanitizer) and makes it
    // fault on its next write to each page.
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    // A child killed by a signal counts as a failure, just like a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Each byte goes through uint8_t first so that values above 0x7F are not sign-extended. Bytes 80
// BB 00 00 give 0xBB80, or 48000. The caller checks that four bytes are available.
uint32_t Le32(const std::string &d, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

uint16_t Le16(const std::string &d, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

}  // namespace

bool WriteWavMono16(const std::string &path, const std::vector<int16_t> &samples, int sampleRate)
{
    std::ofstream out(path, std::ios::binary);
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.put(static_cast<char>((value >> (8 * i)) & 0xFFU));
        }
    };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36. With 100 samples the field holds 236 and the file has 244 bytes.
    put(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<uint32_t>(sampleRate), 4);
    put(static_cast<uint32_t>(sampleRate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(dataBytes, 4);
    for (int16_t sample : samples) {
        put(static_cast<uint16_t>(sample), 2);
    }
    // Closing flushes the buffer, so a late write error is still seen by the check below.
    out.close();
    return !out.fail();
}

// Walks the chunks until a data chunk follows a 16-bit mono PCM fmt chunk; anything else gives an
// empty vector. sampleRate is optional and is set as soon as a fmt chunk is read, even if that
// format is then rejected.
std::vector<int16_t> ReadWavMono16(const std::string &path, int *sampleRate)
{
    std::ifstream in(path, std::ios::binary);
    // The file through the stream buffer in bulk, not a call per byte.
    std::ostringstream contents;
    contents << in.rdbuf();
    const std::string d = contents.str();
    if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) {
        return {};
    }
    bool pcm16Mono = false;
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const std::string id = d.substr(at, 4);
        const size_t size = Le32(d, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= d.size()) {
            pcm16Mono = Le16(d, body) == 1 && Le16(d, body + 2) == 1 && Le16(d, body + 14) == 16;
            if (sampleRate != nullptr) {
                *sampleRate = static_cast<int>(Le32(d, body + 4));
            }
        } else if (id == "data" && pcm16Mono) {
            // The declared size may exceed what the file holds, so it is capped at the bytes
            // present; an odd last byte is dropped.
            const size_t bytes = std::min(size, d.size() - body);
            std::vector<int16_t> samples(bytes / 2);
            std::memcpy(samples.data(), d.data() + body, samples.size() * 2);
            return samples;
        }
        // Chunks are padded to even length: a 5-byte body starting at 20 puts the next chunk at
        // 26.
        at = body + size + (size & 1u);
    }
    return {};
}

// espeak-ng writes at its own rate, so sox converts to the requested one. The raw file name is
// fixed, so calls sharing a directory overwrite it.
std::vector<int16_t> MakeSpeech(const std::string &dir, const std::string &text, int sampleRate, const std::string &voice)
{
    const std::string raw = dir + "/speech_raw.wav";
    const std::string out = dir + "/speech_" + std::to_string(sampleRate) + ".wav";
    if (!RunProgram({"espeak-ng", "-v", voice, "-w", raw, text}) ||
        !RunProgram({"sox", "-q", raw, "-r", std::to_string(sampleRate), "-b", "16", "-c", "1", out})) {
        return {};
    }
    return ReadWavMono16(out);
}

std::vector<int16_t> MakeNoise(const std::string &dir, const std::string &kind, int sampleRate, double seconds,
                               double amplitude)
{
    const std::string out = dir + "/noise_" + kind + ".wav";
    // -R puts sox in repeatable mode, so equal arguments give the same noise on each run.
    if (!RunProgram({"sox", "-q", "-R", "-n", "-r", std::to_string(sampleRate), "-b", "16", "-c", "1", out, "synth",
                     std::to_string(seconds), kind, "vol", std::to_string(amplitude)})) {
        return {};
    }
    return ReadWavMono16(out);
}

std::vector<float> MakeRoomResponse(int length, float decaySamples, float gain, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> response(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        // The first tap is exactly gain, the direct path; later taps are seeded noise under an
        // exponential envelope that falls to about 0.37 at decaySamples.
        response[i] = gain * (i == 0 ? 1.0f : noise(rng)) * std::exp(-static_cast<float>(i) / decaySamples);
    }
    return response;
}

// Direct convolution, cut to the length of far and not clipped to 16 bits. With delay 2, response
// {0.5, 0.25} and far {100, 200, 0, 0}, echo is {0, 0, 50, 125}.
std::vector<float> MakeEcho(const std::vector<int16_t> &far, const std::vector<float> &response, int delaySamples)
{
    std::vector<float> echo(far.size(), 0.0f);
    for (size_t n = 0; n < far.size(); ++n) {
        if (static_cast<int64_t>(n) < delaySamples) {
            continue;
        }
        const size_t src = n - static_cast<size_t>(delaySamples);
        float acc = 0.0f;
        for (size_t t = 0; t < response.size() && t <= src; ++t) {
            acc += response[t] * static_cast<float>(far[src - t]);
        }
        echo[n] = acc;
    }
    return echo;
}

}  // namespace dodada_fixture
