#include "audio_engine/signal/basic_ops.h"

#include <atomic>
#include <cmath>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

namespace vme_ops {

namespace {

constexpr int32_t kMax32 = 0x7FFFFFFF;
constexpr int32_t kMin32 = static_cast<int32_t>(0x80000000);

int32_t Saturate32(int64_t v)
{
    if (v > kMax32) {
        Overflow() = 1;
        return kMax32;
    }
    if (v < kMin32) {
        Overflow() = 1;
        return kMin32;
    }
    return static_cast<int32_t>(v);
}

// Division faults are logged at most once a second across all threads.
std::atomic<uint32_t> g_lastDivisionLog{0};
std::atomic<bool> g_divisionLogged{false};

void LogDivisionFault(int16_t a, int16_t b)
{
    const uint32_t now = VME_OS_GetTickCount();
    const uint32_t last = g_lastDivisionLog.load();
    if (g_divisionLogged.load() && now - last < 1000) {
        return;
    }
    g_divisionLogged = true;
    g_lastDivisionLog = now;
    if (b == 0) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "Division by 0, Fatal error ");
    } else {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "Division Error inprm1=%d  inprm2=%d", a, b);
    }
}

}  // namespace

int32_t &Overflow()
{
    thread_local int32_t flag = 0;
    return flag;
}

int16_t saturate(int32_t value)
{
    if (value > 32767) {
        Overflow() = 1;
        return 32767;
    }
    if (value < -32768) {
        Overflow() = 1;
        return -32768;
    }
    return static_cast<int16_t>(value);
}

int16_t add(int16_t a, int16_t b)
{
    return saturate(static_cast<int32_t>(a) + b);
}

int16_t sub(int16_t a, int16_t b)
{
    return saturate(static_cast<int32_t>(a) - b);
}

int16_t abs_s(int16_t a)
{
    if (a == -32768) {
        return 32767;
    }
    return static_cast<int16_t>(a < 0 ? -a : a);
}

int16_t negate(int16_t a)
{
    return a == -32768 ? int16_t{32767} : static_cast<int16_t>(-a);
}

int16_t shl(int16_t a, int16_t n)
{
    if (n < 0) {
        return shr(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    }
    const int32_t result = static_cast<int32_t>(a) * (1 << (n > 15 ? 15 : n));
    if ((n > 15 && a != 0) || result != static_cast<int16_t>(result)) {
        Overflow() = 1;
        return a > 0 ? int16_t{32767} : int16_t{-32768};
    }
    return static_cast<int16_t>(result);
}

int16_t shr(int16_t a, int16_t n)
{
    if (n < 0) {
        return shl(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    }
    if (n >= 15) {
        return a < 0 ? int16_t{-1} : int16_t{0};
    }
    return static_cast<int16_t>(a >> n);
}

int16_t mult(int16_t a, int16_t b)
{
    return saturate((static_cast<int32_t>(a) * b) >> 15);
}

int16_t mult_r(int16_t a, int16_t b)
{
    return saturate((static_cast<int32_t>(a) * b + 16384) >> 15);
}

int16_t extract_h(int32_t a)
{
    return static_cast<int16_t>(a >> 16);
}

int16_t extract_l(int32_t a)
{
    return static_cast<int16_t>(a & 0xFFFF);
}

int16_t round_q(int32_t a)
{
    return extract_h(L_add(a, 0x00008000));
}

int32_t L_mult(int16_t a, int16_t b)
{
    const int32_t product = static_cast<int32_t>(a) * b;
    if (product == 0x40000000) {
        Overflow() = 1;
        return kMax32;
    }
    return product * 2;
}

int32_t L_add(int32_t a, int32_t b)
{
    return Saturate32(static_cast<int64_t>(a) + b);
}

int32_t L_sub(int32_t a, int32_t b)
{
    return Saturate32(static_cast<int64_t>(a) - b);
}

int32_t L_mac(int32_t acc, int16_t a, int16_t b)
{
    return L_add(acc, L_mult(a, b));
}

int32_t L_msu(int32_t acc, int16_t a, int16_t b)
{
    return L_sub(acc, L_mult(a, b));
}

int32_t L_shl(int32_t a, int16_t n)
{
    if (n <= 0) {
        return L_shr(a, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    int64_t v = a;
    for (int16_t i = 0; i < n; ++i) {
        v *= 2;
        if (v > kMax32 || v < kMin32) {
            Overflow() = 1;
            return a > 0 ? kMax32 : kMin32;
        }
    }
    return static_cast<int32_t>(v);
}

int32_t L_shr(int32_t a, int16_t n)
{
    if (n < 0) {
        return L_shl(a, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    if (n >= 31) {
        return a < 0 ? -1 : 0;
    }
    return a >> n;
}

int32_t L_deposit_h(int16_t a)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16);
}

int32_t L_deposit_l(int16_t a)
{
    return a;
}

int32_t L_abs(int32_t a)
{
    if (a == kMin32) {
        return kMax32;
    }
    return a < 0 ? -a : a;
}

int32_t L_negate(int32_t a)
{
    return a == kMin32 ? kMax32 : -a;
}

int16_t norm_s(int16_t a)
{
    if (a == 0) {
        return 0;
    }
    if (a == -1) {
        return 15;
    }
    int32_t v = a < 0 ? ~a : a;
    int16_t n = 0;
    while (v < 0x4000) {
        v <<= 1;
        ++n;
    }
    return n;
}

int16_t norm_l(int32_t a)
{
    if (a == 0) {
        return 0;
    }
    if (a == -1) {
        return 31;
    }
    int64_t v = a < 0 ? ~static_cast<int64_t>(a) : a;
    int16_t n = 0;
    while (v < 0x40000000) {
        v <<= 1;
        ++n;
    }
    return n;
}

int16_t div_s(int16_t a, int16_t b)
{
    if (a > b || a < 0 || b <= 0) {
        LogDivisionFault(a, b);
        return 0;
    }
    if (a == 0) {
        return 0;
    }
    if (a == b) {
        return 32767;
    }
    int32_t num = a;
    const int32_t den = b;
    int16_t out = 0;
    for (int i = 0; i < 15; ++i) {
        out = static_cast<int16_t>(out << 1);
        num <<= 1;
        if (num >= den) {
            num -= den;
            out = static_cast<int16_t>(out + 1);
        }
    }
    return out;
}

void L_Extract(int32_t value, int16_t *hi, int16_t *lo)
{
    *hi = extract_h(value);
    *lo = extract_l(L_msu(L_shr(value, 1), *hi, 16384));
}

int32_t Mpy_32(int16_t hi1, int16_t lo1, int16_t hi2, int16_t lo2)
{
    int32_t product = L_mult(hi1, hi2);
    product = L_mac(product, mult(hi1, lo2), 1);
    return L_mac(product, mult(lo1, hi2), 1);
}

namespace {

// 0.5 / sqrt(x) in Q15 for x = (16 + i) / 64, i = 0..48 (x from 0.25 to 1):
// 32767 down to 16384.
struct InvSqrtTable {
    int16_t value[49];
    InvSqrtTable()
    {
        for (int i = 0; i < 49; ++i) {
            const double x = (16.0 + i) / 64.0;
            const long v = std::lround(32768.0 * 0.5 / std::sqrt(x));
            value[i] = static_cast<int16_t>(v > 32767 ? 32767 : v);
        }
    }
};

const InvSqrtTable &InvSqrtValues()
{
    static const InvSqrtTable table;
    return table;
}

}  // namespace

int32_t Inv_sqrt(int32_t value)
{
    if (value <= 0) {
        return 0x3FFFFFFF;
    }
    int16_t exponent = norm_l(value);
    value = L_shl(value, exponent);
    exponent = static_cast<int16_t>(30 - exponent);
    if ((exponent & 1) == 0) {
        value = L_shr(value, 1);  // an odd exponent keeps the square root exact
    }
    exponent = static_cast<int16_t>(shr(exponent, 1) + 1);
    value = L_shr(value, 9);
    const int16_t index = static_cast<int16_t>(extract_h(value) - 16);  // 0..47
    value = L_shr(value, 1);
    const int16_t fraction = static_cast<int16_t>(extract_l(value) & 0x7FFF);
    const int16_t *table = InvSqrtValues().value;
    int32_t result = L_deposit_h(table[index]);
    result = L_msu(result, sub(table[index], table[index + 1]), fraction);
    return L_shr(result, exponent);
}

}  // namespace vme_ops
