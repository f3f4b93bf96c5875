// Fuzz inputs made of records [u8 kind][u16 big-endian length][bytes], as
// some targets read them (a packet or access unit per record, the kind byte
// telling what it is), and their seed files.
#ifndef DODADA_TESTS_FUZZ_KIND_RECORDS_H
#define DODADA_TESTS_FUZZ_KIND_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz_records {

// Calls visit(kind, bytes) for each whole record from data; a record cut
// short ends the walk. Each record's bytes are a copy of exactly its length,
// which the code under test may write into and must not read past.
template <typename Visit>
void ForEachRecord(const uint8_t *data, size_t size, Visit visit)
{
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at) {
            return;
        }
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        visit(kind, bytes);
    }
}

inline void AppendRecord(std::vector<uint8_t> &out, uint8_t kind, const std::vector<uint8_t> &bytes)
{
    out.push_back(kind);
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void WriteSeed(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz_records

#endif
