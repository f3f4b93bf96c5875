// Text and random helpers of the engine framework: base64 (RFC 4648),
// random numbers, text and bytes from OpenSSL's generator, and hexadecimal
// with a lenient decoder. One stateless process-wide instance.
#ifndef DODADA_ANALYTICS_FRAMEWORK_FW_ALGORITHM_H
#define DODADA_ANALYTICS_FRAMEWORK_FW_ALGORITHM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace framework {

class IAlgorithm {
public:
    virtual ~IAlgorithm() = default;
    virtual std::string Base64Encode(const std::string &bytes) const = 0;
    virtual std::string Base64Decode(const std::string &text) const = 0;
    virtual uint32_t RandomUInt32() const = 0;
    virtual std::string RandomString(uint32_t length) const = 0;
    virtual std::string RandomBytes(uint32_t length) const = 0;
    virtual std::string HexEncode(const std::string &bytes) const = 0;
    virtual std::string HexDecode(const std::string &text) const = 0;
};

class Algorithm : public IAlgorithm {
public:
    static const Algorithm &GetInstance();

    // Encoding stops at nothing; decoding stops at the first character that
    // is not a letter, digit, '+' or '/' ('=' and blanks included).
    std::string Base64Encode(const std::string &bytes) const override;
    std::string Base64Decode(const std::string &text) const override;
    // Four bytes of RAND_bytes in machine order.
    uint32_t RandomUInt32() const override;
    // Characters of "0-9a-zA-Z_".
    std::string RandomString(uint32_t length) const override;
    std::string RandomBytes(uint32_t length) const override;
    // Lower-case, high digit first.
    std::string HexEncode(const std::string &bytes) const override;
    // Pairs of '0'-'9'/'a'-'f'; any other character keeps the value the same
    // position of the previous pair had (0 at first); a lone last character
    // is ignored.
    std::string HexDecode(const std::string &text) const override;
};

// Writes the 2 * size lower-case hex digits of data to out.
void HexEncodeBytes(const uint8_t *data, size_t size, char *out);

}  // namespace framework

#endif
