// Compile-time elementary functions for the voice processor's constant
// tables (double precision, far beyond the single precision stored).
#ifndef DODADA_VOICE_PROC_VP_CONST_MATH_H
#define DODADA_VOICE_PROC_VP_CONST_MATH_H

namespace dodada::voice_proc::const_math {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn10 = 2.30258509299404568402;

// e^x: halve the argument until it is small, a Taylor series, then square back.
constexpr double Exp(double x)
{
    int halvings = 0;
    while (x > 0.5 || x < -0.5) {
        x /= 2.0;
        ++halvings;
    }
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 25; ++k) {
        term = term * x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) {
        sum *= sum;
    }
    return sum;
}

constexpr double Pow10(double x) { return Exp(x * kLn10); }

constexpr double Sqrt(double x)
{
    if (x <= 0.0) {
        return 0.0;
    }
    double r = x > 1.0 ? x : 1.0;
    for (int i = 0; i < 200; ++i) {
        const double next = 0.5 * (r + x / r);
        if (next == r) {
            break;
        }
        r = next;
    }
    return r;
}

// cos and sin of 2 pi e / n for an integer exponent, by a Taylor series on
// the angle reduced to [-pi, pi].
constexpr void UnitRoot(long e, long n, double &c, double &s)
{
    long r = e % n;
    if (r < 0) {
        r += n;
    }
    if (2 * r > n) {
        r -= n;
    }
    const double x = 2.0 * kPi * static_cast<double>(r) / static_cast<double>(n);
    double term = 1.0;  // x^k / k!
    c = 0.0;
    s = 0.0;
    for (int k = 0; k < 40; ++k) {
        switch (k % 4) {
            case 0:
                c += term;
                break;
            case 1:
                s += term;
                break;
            case 2:
                c -= term;
                break;
            default:
                s -= term;
                break;
        }
        term = term * x / static_cast<double>(k + 1);
    }
}

}  // namespace dodada::voice_proc::const_math

#endif
