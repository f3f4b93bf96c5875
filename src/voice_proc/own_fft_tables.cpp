// The constant twiddle tables of the own complex kernels, evaluated at
// compile time so that they are plain read-only data.
#include "voice_proc/own_fft.h"
#include "voice_proc/vp_const_math.h"

namespace dodada::voice_proc {

namespace {

using const_math::UnitRoot;

struct StageRows {
    int rows;  // R - 1
    int m;     // values per row
    int step;  // exponent of row j, value k: j x k x step
};

// Rows of several stages one after the other; forward e^(-j..), backward e^(+j..).
template <std::size_t Floats, std::size_t Stages>
constexpr std::array<float, Floats> MakeTwiddles(long n, const StageRows (&stages)[Stages], bool forward)
{
    std::array<float, Floats> table{};
    std::size_t at = 0;
    for (const StageRows &stage : stages) {
        for (int j = 1; j <= stage.rows; ++j) {
            for (int k = 0; k < stage.m; ++k) {
                double c = 0.0;
                double s = 0.0;
                UnitRoot(static_cast<long>(j) * k * stage.step, n, c, s);
                table[at++] = static_cast<float>(c);
                table[at++] = static_cast<float>(forward ? -s : s);
            }
        }
    }
    return table;
}

constexpr StageRows kLen128[] = {{7, 16, 1}};
constexpr StageRows kLen256[] = {{15, 16, 1}};
constexpr StageRows kLen512[] = {{7, 8, 8}, {7, 64, 1}};
constexpr StageRows kLen1024[] = {{7, 16, 8}, {7, 128, 1}};

}  // namespace

constexpr std::array<float, 224> G_R16_X8_LEN_128_FORWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<224>(128, kLen128, true);
constexpr std::array<float, 224> G_R16_X8_LEN_128_BACKWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<224>(128, kLen128, false);
constexpr std::array<float, 224> G_RADI_X16_LE_N128_FORWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<224>(128, kLen128, true);
constexpr std::array<float, 480> G_RADI_X16_LE_N256_FORWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<480>(256, kLen256, true);
constexpr std::array<float, 480> G_RADI_X16_LE_N256_BACKWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<480>(256, kLen256, false);
constexpr std::array<float, 1008> G_RADI_X8_LE_N512_FORWARD_TWIDDLES_FLOA_T32 = MakeTwiddles<1008>(512, kLen512, true);
constexpr std::array<float, 1008> G_RADI_X8_LE_N512_BACKWARD_TWIDDLES_FLOA_T32 =
    MakeTwiddles<1008>(512, kLen512, false);
constexpr std::array<float, 2016> G_RADI_X8_LE_N1024_FORWARD_TWIDDLES_FLOA_T32 =
    MakeTwiddles<2016>(1024, kLen1024, true);
constexpr std::array<float, 2016> G_RADI_X8_LE_N1024_BACKWARD_TWIDDLES_FLOA_T32 =
    MakeTwiddles<2016>(1024, kLen1024, false);

}  // namespace dodada::voice_proc
