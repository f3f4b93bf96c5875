/*
 * Makes 16-bit mono test audio and measures how well processed audio kept it. Speech comes from
 * espeak-ng resampled by sox, and tones are computed directly. SnrDb compares sample by sample
 * without aligning, so a delayed signal needs its delay from BestLag taken out first; SineFitSnrDb
 * needs no reference, only the tone's frequency. The functions share no state.
 */
#include "common/speech_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/temp_dir.h"

namespace dodada_test {

// An empty result means that the text file could not be written or that either tool failed, so
// callers need to check for it.
std::vector<int16_t> MakeSpeech(const std::string &text, int sampleRate)
{
    TempDir dir("speech");
    const std::string wav = dir.Join("speech.wav");
    const std::string raw = dir.Join("speech.raw");
    const std::string textFile = dir.Join("speech.txt");
    if (!WriteFileText(textFile, text)) {
        return {};
    }
    // The text goes through a file, never through the shell.
    const std::string command = "espeak-ng -f '" + textFile + "' -w '" + wav + "' >/dev/null 2>&1 && sox '" + wav +
                                "' -r " + std::to_string(sampleRate) + " -c 1 -b 16 -e signed-integer -t raw '" +
                                raw + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    const std::string bytes = ReadFileText(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the
        // high byte. Low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1.
        const auto lo = static_cast<uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

double SnrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &test, size_t skip)
{
    const size_t n = std::min(reference.size(), test.size());
    double signal = 0;
    double noise = 0;
    for (size_t i = skip; i < n; ++i) {
        const double r = reference[i];
        const double d = r - test[i];
        signal += r * r;
        noise += d * d;
    }
    // Avoids dividing by zero; 200 dB stands for no difference, and also results when skip leaves
    // nothing to compare.
    if (noise == 0) {
        return 200.0;
    }
    return 10.0 * std::log10(signal / noise);
}

// Tries each delay of test from 0 to maxLag and keeps the largest raw correlation. With reference
// {1, 0} and test {0, 1}, lag 0 scores 0 and lag 1 scores 1, so the result is 1.
int BestLag(const std::vector<int16_t> &reference, const std::vector<int16_t> &test, int maxLag)
{
    int best = 0;
    double bestScore = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double cross = 0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < test.size() && i < reference.size(); ++i) {
            cross += static_cast<double>(reference[i]) * test[i + static_cast<size_t>(lag)];
        }
        // Strictly greater, so the smallest lag wins a tie.
        if (cross > bestScore) {
            bestScore = cross;
            best = lag;
        }
    }
    return best;
}

// Least-squares fit of a sine plus a cosine, which together match any amplitude and phase;
// whatever the fit leaves over counts as noise.
double SineFitSnrDb(const std::vector<int16_t> &out, double frequency, int sampleRate, size_t skip)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (size_t i = skip; i < out.size(); ++i) {
        const double s = std::sin(w * static_cast<double>(i));
        const double c = std::cos(w * static_cast<double>(i));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += out[i] * s;
        yc += out[i] * c;
    }
    // Solves the two normal equations for a and b by Cramer's rule.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double signal = 0;
    double noise = 0;
    for (size_t i = skip; i < out.size(); ++i) {
        const double fit = a * std::sin(w * static_cast<double>(i)) + b * std::cos(w * static_cast<double>(i));
        signal += fit * fit;
        noise += (out[i] - fit) * (out[i] - fit);
    }
    // The floor keeps the ratio finite for a perfect fit.
    return 10.0 * std::log10(signal / std::max(noise, 1e-9));
}

// The amplitude is in sample units and must stay within 32767 to fit the cast.
std::vector<int16_t> MakeSine(double frequency, double amplitude, int sampleRate, int count)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / sampleRate)));
    }
    return out;
}

}  // namespace dodada_test
