// Designs the audio engine resampler's filter tables and prints them as the
// C++ source of src/audio_engine/signal/resampler_rom.cpp:
//   resampler_tables > src/audio_engine/signal/resampler_rom.cpp
//
// - Fractional interpolator: 144 phases of a 6-tap least-squares fractional
//   delay over the lowest fifth of the buffer rate, stored as 3 taps per
//   phase; the other 3 come mirrored from phase 143 - p. Q15.
// - Down-sampling paths (3:4, 2:3, 1:2, 3:8, 1:3): a second-order AR
//   pre-filter (Q14) and a 12-tap FIR per fractional phase (Q15), designed
//   together: the FIR is a Kaiser-windowed sinc, and the cut-off, window and
//   the AR pole are searched (Nelder-Mead) for the flattest pass band and the
//   deepest stop band of the cascade.
// - x/441 paths (80, 120, 160, 240, 320 out of 441): a fourth-order ARMA
//   low-pass as two biquads (Q14), zeros on the unit circle in the stop band
//   and poles searched the same way.
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc, cut-off cutoff (fraction of the sampling rate, 0.5
// = Nyquist), support |t| < halfWidth samples.
double Kernel(double t, double cutoff, double beta, double halfWidth)
{
    if (std::fabs(t) >= halfWidth) {
        return 0.0;
    }
    const double x = 2.0 * cutoff * t;
    const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double r = t / halfWidth;
    return 2.0 * cutoff * sinc * BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
}

std::vector<double> NelderMead(const std::function<double(const std::vector<double> &)> &f, std::vector<double> x0,
                               const std::vector<double> &step, int iterations)
{
    const size_t n = x0.size();
    std::vector<std::vector<double>> p(n + 1, x0);
    for (size_t i = 0; i < n; ++i) {
        p[i + 1][i] += step[i];
    }
    std::vector<double> v(n + 1);
    for (size_t i = 0; i <= n; ++i) {
        v[i] = f(p[i]);
    }
    for (int it = 0; it < iterations; ++it) {
        size_t best = 0;
        size_t worst = 0;
        for (size_t i = 1; i <= n; ++i) {
            if (v[i] < v[best]) {
                best = i;
            }
            if (v[i] > v[worst]) {
                worst = i;
            }
        }
        size_t second = best;
        for (size_t i = 0; i <= n; ++i) {
            if (i != worst && v[i] > v[second]) {
                second = i;
            }
        }
        std::vector<double> c(n, 0.0);
        for (size_t i = 0; i <= n; ++i) {
            if (i != worst) {
                for (size_t k = 0; k < n; ++k) {
                    c[k] += p[i][k] / n;
                }
            }
        }
        auto along = [&](double t) {
            std::vector<double> q(n);
            for (size_t k = 0; k < n; ++k) {
                q[k] = c[k] + t * (p[worst][k] - c[k]);
            }
            return q;
        };
        const std::vector<double> r = along(-1.0);
        const double fr = f(r);
        if (fr < v[best]) {
            const std::vector<double> e = along(-2.0);
            const double fe = f(e);
            if (fe < fr) {
                p[worst] = e;
                v[worst] = fe;
            } else {
                p[worst] = r;
                v[worst] = fr;
            }
        } else if (fr < v[second]) {
            p[worst] = r;
            v[worst] = fr;
        } else {
            const std::vector<double> k = along(0.5);
            const double fk = f(k);
            if (fk < v[worst]) {
                p[worst] = k;
                v[worst] = fk;
            } else {
                for (size_t i = 0; i <= n; ++i) {
                    if (i != best) {
                        for (size_t d = 0; d < n; ++d) {
                            p[i][d] = p[best][d] + 0.5 * (p[i][d] - p[best][d]);
                        }
                        v[i] = f(p[i]);
                    }
                }
            }
        }
    }
    size_t best = 0;
    for (size_t i = 1; i <= n; ++i) {
        if (v[i] < v[best]) {
            best = i;
        }
    }
    return p[best];
}

// Scores a response: pass-band deviation (dB, weight 4) plus the
// stop band's highest level (dB).
struct Band {
    double passEnd;    // fraction of the rate the response is evaluated at
    double stopStart;
    double stopEnd;
};

struct Measure {
    double passDev;
    double stop;
};

Measure Evaluate(const std::function<double(double)> &magnitude, const Band &band)
{
    double passDev = 0.0;
    for (int i = 0; i <= 60; ++i) {
        const double f = band.passEnd * i / 60.0;
        passDev = std::max(passDev, std::fabs(20.0 * std::log10(std::max(magnitude(f), 1e-9))));
    }
    double stop = -200.0;
    for (int i = 0; i <= 120; ++i) {
        const double f = band.stopStart + (band.stopEnd - band.stopStart) * i / 120.0;
        stop = std::max(stop, 20.0 * std::log10(std::max(magnitude(f), 1e-9)));
    }
    return {passDev, stop};
}

double Score(const std::function<double(double)> &magnitude, const Band &band)
{
    const Measure m = Evaluate(magnitude, band);
    return 4.0 * m.passDev + m.stop;
}

Complex Biquad(const std::array<double, 5> &c, double f)
{
    const Complex z1 = std::polar(1.0, -2.0 * kPi * f);
    return (c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 + c[3] * z1 + c[4] * z1 * z1);
}

int Q(double v, int bits)
{
    return static_cast<int>(std::lround(v * (1 << bits)));
}

// Solves the n x n system a x = b (Gaussian elimination, partial pivoting).
std::vector<double> Solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (size_t r = c + 1; r < n; ++r) {
            const double m = a[r][c] / a[c][c];
            for (size_t k = c; k < n; ++k) {
                a[r][k] -= m * a[c][k];
            }
            b[r] -= m * b[c];
        }
    }
    std::vector<double> x(n);
    for (size_t c = n; c-- > 0;) {
        double v = b[c];
        for (size_t k = c + 1; k < n; ++k) {
            v -= a[c][k] * x[k];
        }
        x[c] = v / a[c][c];
    }
    return x;
}

// The interpolator reads a signal that holds next to nothing above a quarter
// of its rate (2x up-sampled, or 44.1 kHz after the ARMA low-pass), so each
// phase is the least-squares fractional delay over the band it carries:
// taps c_k minimising the integral over 0..kInterpBand of
// |sum c_k e^(-j w (k - 2 - d)) - 1|^2, weighted towards low frequencies
// where speech has its energy. The band stops at 0.2 (6.4 kHz of a 16 kHz
// input doubled, where the up-sampler's own roll-off begins); a wider band
// costs accuracy low down, where a 1 kHz tone then loses 10 dB of SNR.
constexpr double kInterpBand = 0.2;

std::array<double, 6> FractionalDelay(double frac)
{
    constexpr int kPoints = 4000;
    std::vector<std::vector<double>> a(6, std::vector<double>(6, 0.0));
    std::vector<double> b(6, 0.0);
    for (int i = 0; i < kPoints; ++i) {
        const double f = kInterpBand * (i + 0.5) / kPoints;
        const double weight = 1.0 / (1.0 + f / 0.05);
        for (int k = 0; k < 6; ++k) {
            const double tk = k - 2 - frac;
            b[static_cast<size_t>(k)] += weight * std::cos(2.0 * kPi * f * tk);
            for (int l = 0; l < 6; ++l) {
                const double tl = l - 2 - frac;
                a[static_cast<size_t>(k)][static_cast<size_t>(l)] += weight * std::cos(2.0 * kPi * f * (tk - tl));
            }
        }
    }
    const std::vector<double> x = Solve(a, b);
    return {x[0], x[1], x[2], x[3], x[4], x[5]};
}

void PrintInterpolator()
{
    constexpr int kPhases = 144;
    std::printf("// 144 phases x 3 taps of the fractional interpolator (Q15): phase p is\n"
                "// the least-squares delay by 2 + (p + 0.5) / 144 samples over the lowest\n"
                "// quarter of the rate; taps 3..5 are taps 2..0 of phase 143 - p.\n");
    std::printf("const int16_t kResamplerFracFir144[144][3] = {\n");
    for (int p = 0; p < kPhases; ++p) {
        const std::array<double, 6> taps = FractionalDelay((p + 0.5) / kPhases);
        std::printf("    {%d, %d, %d},\n", Q(taps[0], 15), Q(taps[1], 15), Q(taps[2], 15));
    }
    std::printf("};\n\n");
}

struct DownDesign {
    const char *name;
    int in;
    int out;
    int fracs;
};

void PrintDown(const DownDesign &d)
{
    const double outNyquist = 0.5 * d.out / d.in;  // fraction of the input rate
    const Band band{0.85 * outNyquist, 1.15 * outNyquist, 0.5 * d.fracs};
    const int taps = 12 * d.fracs;
    auto response = [&](const std::vector<double> &x) {
        const double cutoff = x[0] / d.fracs;
        const double beta = x[1];
        const double r = std::min(0.95, std::fabs(x[2]));
        const double theta = x[3];
        const std::array<double, 5> ar{1.0, 0.0, 0.0, -2.0 * r * std::cos(theta), r * r};
        std::vector<double> h(static_cast<size_t>(taps));
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            h[static_cast<size_t>(k)] = Kernel(k - (taps - 1) / 2.0, cutoff, beta, taps / 2.0);
            sum += h[static_cast<size_t>(k)];
        }
        const double dc = std::abs(Biquad(ar, 0.0));
        return [=](double f) {  // f: fraction of the input rate
            Complex fir = 0.0;
            for (int k = 0; k < taps; ++k) {
                fir += h[static_cast<size_t>(k)] / sum * std::polar(1.0, -2.0 * kPi * f / d.fracs * k);
            }
            return std::abs(fir) * std::abs(Biquad(ar, f)) / dc;
        };
    };
    auto objective = [&](const std::vector<double> &x) {
        if (x[0] <= 0.01 || x[1] < 0.0 || x[1] > 12.0) {
            return 1e9;
        }
        return Score(response(x), band);
    };
    // A few starting points; the best result wins.
    std::vector<double> best;
    double bestScore = 1e300;
    for (double startCutoff : {0.9, 1.0, 1.1}) {
        for (double startRadius : {0.3, 0.7}) {
            const std::vector<double> x = NelderMead(objective,
                                                     {startCutoff * outNyquist, 3.0, startRadius, 2.0 * kPi * outNyquist},
                                                     {0.05 * outNyquist, 1.0, 0.2, 0.3}, 1500);
            const double score = objective(x);
            if (score < bestScore) {
                bestScore = score;
                best = x;
            }
        }
    }
    const double r = std::min(0.95, std::fabs(best[2]));
    const double a1 = -2.0 * r * std::cos(best[3]);
    const double a2 = r * r;
    const double gain = 1.0 + a1 + a2;  // unit gain at DC
    std::vector<double> h(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        h[static_cast<size_t>(k)] = Kernel(k - (taps - 1) / 2.0, best[0] / d.fracs, best[1], taps / 2.0);
        sum += h[static_cast<size_t>(k)];
    }
    const Measure m = Evaluate(response(best), band);
    std::printf("// %s: AR pre-filter 1 / (1 + a1 z^-1 + a2 z^-2) scaled by (1 + a1 + a2) (Q14),\n"
                "// then %d phase(s) x 12 taps (Q15). Pass band to 0.85 x the output's\n"
                "// Nyquist within %.2f dB; from 1.15 x on at most %.1f dB.\n",
                d.name, d.fracs, m.passDev, m.stop);
    std::printf("const ResamplerDownTable kResamplerDown%s = {\n    {%d, %d, %d},\n    %d,\n    {\n", d.name,
                Q(a1, 14), Q(a2, 14), Q(gain, 14), d.fracs);
    // Phase p takes prototype taps p, p + F, p + 2F, ... (polyphase split at F
    // times the input rate), scaled to unit gain per phase.
    for (int p = 0; p < d.fracs; ++p) {
        std::printf("        {");
        for (int k = 0; k < 12; ++k) {
            const double tap = h[static_cast<size_t>(k * d.fracs + (d.fracs - 1 - p))] / sum * d.fracs;
            std::printf("%d%s", Q(tap, 15), k < 11 ? ", " : "");
        }
        std::printf("},\n");
    }
    std::printf("    },\n};\n\n");
}

void PrintArma(int out)
{
    const double in = 441.0;
    const double outNyquist = 0.5 * out / in;
    const Band band{0.85 * outNyquist, 1.15 * outNyquist, 0.5};
    auto sections = [&](const std::vector<double> &x) {
        // x: zero angles (2), pole radii (2), pole angles (2), as fractions.
        std::array<std::array<double, 5>, 2> s{};
        for (int i = 0; i < 2; ++i) {
            const double zero = 2.0 * kPi * x[static_cast<size_t>(i)];
            const double r = std::min(0.97, std::fabs(x[static_cast<size_t>(2 + i)]));
            const double pole = 2.0 * kPi * x[static_cast<size_t>(4 + i)];
            s[static_cast<size_t>(i)] = {1.0, -2.0 * std::cos(zero), 1.0, -2.0 * r * std::cos(pole), r * r};
            const double dc = std::abs(Biquad(s[static_cast<size_t>(i)], 0.0));
            for (int k = 0; k < 3; ++k) {
                s[static_cast<size_t>(i)][static_cast<size_t>(k)] /= dc;
            }
        }
        return s;
    };
    auto magnitude = [&](const std::vector<double> &x) {
        const auto s = sections(x);
        return [=](double f) { return std::abs(Biquad(s[0], f) * Biquad(s[1], f)); };
    };
    const std::vector<double> best = NelderMead(
        [&](const std::vector<double> &x) {
            for (int i = 0; i < 2; ++i) {
                if (x[static_cast<size_t>(i)] < band.stopStart || x[static_cast<size_t>(i)] > 0.5) {
                    return 1e9;
                }
            }
            return Score(magnitude(x), band);
        },
        {std::min(0.45, 1.2 * outNyquist), std::min(0.49, 1.6 * outNyquist), 0.6, 0.9, 0.5 * outNyquist, 0.9 * outNyquist},
        {0.02, 0.05, 0.1, 0.05, 0.05, 0.05}, 6000);
    const auto s = sections(best);
    const Measure m = Evaluate(magnitude(best), band);
    std::printf("// %d/441: two biquads (b0, b1, b2, a1, a2), Q14. Pass band to 0.85 x the\n"
                "// output's Nyquist within %.2f dB; from 1.15 x on at most %.1f dB.\n", out, m.passDev, m.stop);
    std::printf("const ResamplerArmaTable kResamplerArma%dOver441 = {{\n", out);
    for (const auto &c : s) {
        std::printf("    {%d, %d, %d, %d, %d},\n", Q(c[0], 14), Q(c[1], 14), Q(c[2], 14), Q(c[3], 14), Q(c[4], 14));
    }
    std::printf("}};\n\n");
}

}  // namespace

int main()
{
    std::printf("// Generated by tools/resampler_tables; do not edit by hand.\n"
                "#include \"audio_engine/signal/resampler_rom.h\"\n\n");
    PrintInterpolator();
    for (const DownDesign &d : {DownDesign{"3_4", 4, 3, 3}, DownDesign{"2_3", 3, 2, 2}, DownDesign{"1_2", 2, 1, 1},
                                DownDesign{"3_8", 8, 3, 3}, DownDesign{"1_3", 3, 1, 1}}) {
        PrintDown(d);
    }
    for (int out : {80, 120, 160, 240, 320}) {
        PrintArma(out);
    }
    return 0;
}
