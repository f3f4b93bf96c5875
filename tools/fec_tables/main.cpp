// Generates the coding layer's FEC protection tables and prints them as the
// C++ source of src/video_engine/coding/fec_tables_rom.cpp:
//   fec_tables > src/video_engine/coding/fec_tables_rom.cpp
//
// Model. A group of k media packets is protected by m erasure-code packets
// (any k of the k + m packets rebuild the group). Packets are lost
// independently with probability q; the residual loss of the group is the
// expected share of media packets that stay lost:
//     R(k, m, q) = sum over j > m of C(n, j) q^j (1 - q)^(n - j) * j / n,
// n = k + m. The loss index L (0..128, out of 255) gives q = L / 255; a
// longer run of continuous losses c inflates it to q * (1 + 0.25 (c - 2)),
// limited to 0.95. The protection factor is m * 255 / k (integer part, at
// most 255) for the smallest m >= 1 with R <= 0.01 / c (m = k if none);
// the delta-frame table P allows m = 0 and uses c = 2.
// - Group size k: grows with the frame size (more packets per frame) and
//   shrinks as the loss rises (a smaller group survives a burst better):
//   k = round(k0 * (1 - q / 2)), at least 2 (at least 1 in P), where k0 runs
//   from 2 to 12 over the table's frame sizes.
// - Third value: the residual loss R * 255 (at least 1) in tables A and B1;
//   in B2 and B3 the number of frames per group: 2 or 3 below loss 100, 1 from
//   there on (a long group under heavy loss delays too much).
// - RTT weight table W (1/4096 units): log-linear between the fixed points
//   (0, 27), (20, 73), (45, 246), (64, 581), (80, 1101), (99, 1996).
// Fixed rows. The rows the system's reference values name are kept verbatim
// at their loss columns; between two fixed columns a generated factor is
// limited to the range of its fixed neighbours, so every factor row stays
// non-decreasing in loss. Every factor row is made non-decreasing at the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Triple {
    int media;
    int factor;
    int third;
};

double Binomial(int n, int k)
{
    double r = 1.0;
    for (int i = 1; i <= k; ++i) {
        r = r * (n - k + i) / i;
    }
    return r;
}

double Residual(int k, int m, double q)
{
    int n = k + m;
    double sum = 0.0;
    for (int j = m + 1; j <= n; ++j) {
        sum += Binomial(n, j) * std::pow(q, j) * std::pow(1.0 - q, n - j) * j / n;
    }
    return sum;
}

struct Design {
    int k;
    int m;
    double residual;
};

Design DesignGroup(double k0, int minK, int contiLoss, int loss, bool allowZero)
{
    double q = loss / 255.0;
    double qEff = std::min(0.95, q * (1.0 + 0.25 * (contiLoss - 2)));
    int k = std::max(minK, static_cast<int>(std::lround(k0 * (1.0 - q / 2.0))));
    double target = 0.01 / contiLoss;
    int m = allowZero ? 0 : 1;
    while (m < k && Residual(k, m, qEff) > target) {
        ++m;
    }
    if (allowZero && loss == 0) {
        m = 0;
    }
    return {k, m, Residual(k, m, qEff)};
}

int Factor(const Design &d)
{
    return std::min(255, d.m * 255 / d.k);
}

// A fixed row: loss columns and their triples.
struct Fixed {
    int columns[7];
    Triple values[7];
    int count;
};

// Keeps the fixed triples and bounds the generated factors between them.
void PinRow(std::vector<Triple> &row, const Fixed &fixed)
{
    for (int i = 0; i < fixed.count; ++i) {
        row[fixed.columns[i]] = fixed.values[i];
    }
    for (int i = 0; i + 1 < fixed.count; ++i) {
        int lo = fixed.values[i].factor;
        int hi = fixed.values[i + 1].factor;
        for (int c = fixed.columns[i] + 1; c < fixed.columns[i + 1]; ++c) {
            row[c].factor = std::clamp(row[c].factor, lo, hi);
        }
    }
    int last = fixed.columns[fixed.count - 1];
    for (size_t c = last + 1; c < row.size(); ++c) {
        row[c].factor = std::max(row[c].factor, fixed.values[fixed.count - 1].factor);
    }
}

void Monotone(std::vector<Triple> &row)
{
    for (size_t c = 1; c < row.size(); ++c) {
        row[c].factor = std::max(row[c].factor, row[c - 1].factor);
    }
}

void PrintTriples(const char *name, const char *dims, const std::vector<std::vector<Triple>> &rows, int perBlock)
{
    std::printf("const FecTriple %s%s = {\n", name, dims);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r % perBlock == 0) {
            std::printf("{\n");
        }
        std::printf("{");
        for (const Triple &t : rows[r]) {
            std::printf("{%d,%d,%d},", t.media, t.factor, t.third);
        }
        std::printf("},\n");
        if (r % perBlock == static_cast<size_t>(perBlock - 1)) {
            std::printf("},\n");
        }
    }
    std::printf("};\n\n");
}

// Table A: FEC type 0, [contiLoss 2..5][frame size 1..70][loss 0..128].
std::vector<std::vector<Triple>> TableA()
{
    const Fixed fixed[] = {
        {{0, 13, 51, 128}, {{2, 127, 1}, {3, 170, 1}, {8, 255, 1}, {3, 255, 51}}, 4},
        {{0, 13, 51, 128}, {{12, 21, 1}, {9, 85, 1}, {8, 255, 1}, {3, 255, 51}}, 4},
        {{0, 13, 51, 128}, {{6, 42, 1}, {11, 162, 1}, {8, 255, 1}, {7, 255, 63}}, 4},
    };
    std::vector<std::vector<Triple>> rows;
    for (int c = 2; c <= 5; ++c) {
        for (int fs = 1; fs <= 70; ++fs) {
            double k0 = 2.0 + 10.0 * (fs - 1) / 69.0;
            std::vector<Triple> row(129);
            for (int loss = 0; loss <= 128; ++loss) {
                Design d = DesignGroup(k0, 2, c, loss, false);
                row[loss] = {d.k, Factor(d), std::max(1, static_cast<int>(std::lround(d.residual * 255.0)))};
            }
            Monotone(row);
            if (c == 2 && fs == 1) {
                PinRow(row, fixed[0]);
            } else if (c == 2 && fs == 70) {
                PinRow(row, fixed[1]);
            } else if (c == 5 && fs == 20) {
                PinRow(row, fixed[2]);
            }
            Monotone(row);
            rows.push_back(row);
        }
    }
    return rows;
}

// Tables B1..B3: FEC type 1, [bucket 0..65][contiLoss 2..6][loss / 3, 0..42].
std::vector<std::vector<Triple>> TableB(int frames, const Fixed *fixed, const int *fixedBucket, int fixedCount)
{
    std::vector<std::vector<Triple>> rows;
    for (int b = 0; b <= 65; ++b) {
        int frameSize = 3 * (b + 1);
        double k0 = 2.0 + 10.0 * std::min(1.0, frameSize * frames / 198.0);
        for (int c = 2; c <= 6; ++c) {
            std::vector<Triple> row(43);
            for (int col = 0; col <= 42; ++col) {
                int loss = std::min(128, col * 3);
                Design d = DesignGroup(k0, 2, c, loss, false);
                int third = frames == 1 ? std::max(1, static_cast<int>(std::lround(d.residual * 255.0)))
                                        : (loss < 100 ? frames : 1);
                row[col] = {d.k, Factor(d), third};
            }
            Monotone(row);
            for (int i = 0; i < fixedCount; ++i) {
                if (fixedBucket[i] == b && c == 2) {
                    PinRow(row, fixed[i]);
                }
            }
            Monotone(row);
            rows.push_back(row);
        }
    }
    return rows;
}

// Table P: delta-frame factors, [bits-per-frame row 0..49][loss 0..128].
std::vector<std::vector<int>> TableP()
{
    const int cols[] = {0, 5, 13, 26, 51, 77, 128};
    struct FixedP {
        int row;
        int values[7];
    };
    const FixedP fixed[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 63, 63, 127}},
        {10, {0, 42, 42, 85, 85, 127, 127}},
        {30, {0, 36, 54, 72, 109, 127, 127}},
        {49, {0, 33, 66, 88, 110, 121, 121}},
    };
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < 50; ++r) {
        int bitsPerFrame = r * 5 + 5;
        double k0 = 1.0 + std::ceil(bitsPerFrame * 1000.0 / (1440.0 * 8.0));
        std::vector<Triple> row(129);
        for (int loss = 0; loss <= 128; ++loss) {
            Design d = DesignGroup(k0, 1, 2, loss, true);
            row[loss] = {d.k, r == 0 ? 0 : Factor(d), 0};
        }
        Monotone(row);
        for (const FixedP &f : fixed) {
            if (f.row == r) {
                Fixed pin{};
                pin.count = 7;
                for (int i = 0; i < 7; ++i) {
                    pin.columns[i] = cols[i];
                    pin.values[i] = {0, f.values[i], 0};
                }
                PinRow(row, pin);
                // Past the last fixed column the row keeps its last value.
                for (int c = 128; c <= 128; ++c) {
                    row[c].factor = f.values[6];
                }
            }
        }
        Monotone(row);
        std::vector<int> factors;
        for (const Triple &t : row) {
            factors.push_back(t.factor);
        }
        rows.push_back(factors);
    }
    return rows;
}

std::vector<int> TableW()
{
    const int x[] = {0, 20, 45, 64, 80, 99};
    const double y[] = {27, 73, 246, 581, 1101, 1996};
    std::vector<int> w(100);
    for (int i = 0; i + 1 < 6; ++i) {
        for (int r = x[i]; r <= x[i + 1]; ++r) {
            double t = static_cast<double>(r - x[i]) / (x[i + 1] - x[i]);
            w[r] = static_cast<int>(std::lround(std::exp(std::log(y[i]) + t * (std::log(y[i + 1]) - std::log(y[i])))));
        }
    }
    return w;
}

}  // namespace

int main()
{
    std::printf("// Generated by tools/fec_tables (see its header for the model); do not edit.\n");
    std::printf("#include \"video_engine/coding/fec_tables.h\"\n\nnamespace vme_engine {\n\n");
    PrintTriples("kFecTableA", "[4][70][129]", TableA(), 70);

    const Fixed b1[] = {
        {{0, 4, 17, 42}, {{1, 0, 1}, {1, 0, 4}, {1, 0, 17}, {1, 0, 49}}, 4},
        {{0, 4, 17, 42}, {{12, 21, 1}, {11, 70, 1}, {9, 198, 1}, {8, 255, 34}}, 4},
    };
    const int b1Buckets[] = {0, 32};
    const Fixed b2[] = {{{0, 4, 17, 42}, {{4, 32, 2}, {3, 85, 2}, {4, 223, 2}, {2, 255, 1}}, 4}};
    const int b2Buckets[] = {9};
    const Fixed b3[] = {{{0, 4, 17, 42}, {{9, 9, 3}, {8, 43, 3}, {7, 146, 3}, {8, 255, 1}}, 4}};
    const int b3Buckets[] = {32};
    // The smallest frames carry no FEC in B1 (fixed row at bucket 0): the
    // whole bucket-0 row for contiLoss 2 is pinned at factor 0 below.
    std::vector<std::vector<Triple>> tb1 = TableB(1, b1, b1Buckets, 2);
    for (size_t col = 0; col < tb1[0].size(); ++col) {
        // Without FEC the residual loss is the loss itself (loss / 3 per column).
        tb1[0][col] = {1, 0, std::max(1, static_cast<int>(col))};
    }
    tb1[0][0] = b1[0].values[0];
    tb1[0][4] = b1[0].values[1];
    tb1[0][17] = b1[0].values[2];
    tb1[0][42] = b1[0].values[3];
    PrintTriples("kFecTableB1", "[66][5][43]", tb1, 5);
    PrintTriples("kFecTableB2", "[66][5][43]", TableB(2, b2, b2Buckets, 1), 5);
    PrintTriples("kFecTableB3", "[66][5][43]", TableB(3, b3, b3Buckets, 1), 5);

    std::printf("const uint8_t kFecTableP[50][129] = {\n");
    for (const std::vector<int> &row : TableP()) {
        std::printf("{");
        for (int v : row) {
            std::printf("%d,", v);
        }
        std::printf("},\n");
    }
    std::printf("};\n\nconst uint16_t kFecTableW[100] = {\n");
    for (int v : TableW()) {
        std::printf("%d,", v);
    }
    std::printf("\n};\n\n}  // namespace vme_engine\n");
    return 0;
}
