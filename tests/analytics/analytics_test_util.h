// Helpers of the analytics tests: running the independent readers (sqlite3,
// openssl) and reading back what the SDK wrote to the framework log.
#ifndef DODADA_TESTS_ANALYTICS_ANALYTICS_TEST_UTIL_H
#define DODADA_TESTS_ANALYTICS_ANALYTICS_TEST_UTIL_H

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "analytics/framework/fw_logger.h"
#include "common/temp_dir.h"

namespace analytics_test {

inline std::string ShellQuote(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

struct CommandResult {
    bool ok = false;
    std::string out;
};

// Runs a shell command (stderr kept apart) and collects its standard output.
inline CommandResult Run(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        result.out.append(buf, n);
    }
    const int status = pclose(pipe);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// What this process's open descriptors point at (the links of
// /proc/self/fd): a path, or "socket:[inode]", "pipe:[inode]" and alike.
inline std::vector<std::string> OpenDescriptorTargets()
{
    std::vector<std::string> targets;
    for (int fd = 0; fd < 4096; ++fd) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof(target) - 1);
        if (n > 0) {
            targets.emplace_back(target, static_cast<size_t>(n));
        }
    }
    return targets;
}

// Polls a condition every 20 ms until it holds or timeoutMs passes.
template <typename F>
bool WaitUntil(F condition, int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A second connection to a store, the sqlite3 command inside a read
// transaction: while it is held, writers of other connections find the
// file locked. The read has run (and the lock is taken) once Held() is
// true; Release() commits and ends the command.
class SqliteReader {
public:
    explicit SqliteReader(const std::string &db) : marker_(dir_.Join("held"))
    {
        pipe_ = popen(("sqlite3 " + ShellQuote(db) + " >/dev/null 2>&1").c_str(), "w");
        if (pipe_ != nullptr) {
            const std::string commands =
                "begin; select count(*) from event;\n.system touch " + ShellQuote(marker_) + "\n";
            (void)fputs(commands.c_str(), pipe_);
            (void)fflush(pipe_);
        }
    }
    SqliteReader(const SqliteReader &) = delete;
    SqliteReader &operator=(const SqliteReader &) = delete;
    ~SqliteReader() { (void)Release(); }

    bool Held() const { return pipe_ != nullptr && access(marker_.c_str(), F_OK) == 0; }

    // True when the command ended cleanly.
    bool Release()
    {
        if (pipe_ == nullptr) {
            return false;
        }
        (void)fputs("commit;\n", pipe_);
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    dodada_test::TempDir dir_ {"sqlite_reader"};
    std::string marker_;
    FILE *pipe_ = nullptr;
};

// The process-wide framework logger, started once at level 3 into a file of
// its own; a tap reads the lines written since it was made.
class LogTap {
public:
    LogTap() : start_(Text().size()) {}

    static const std::string &Path()
    {
        static dodada_test::TempDir dir("analytics_log");
        static const std::string path = [] {
            auto &logger = framework::LoggerImpl::GetInstance();
            logger.SetLogPath(dir.Path() + "/");
            logger.SetLogName("sdk.log");
            logger.SetLogSize(1 << 20);
            logger.SetLogLevel(3);
            logger.Start();
            // The banner goes out with the first line, before any tap.
            logger.Write(0, "test log begins");
            return dir.Path() + "/sdk.log";
        }();
        return path;
    }

    static std::string Text() { return dodada_test::ReadFileText(Path()); }

    // The lines (without their line feeds) written since the tap.
    std::vector<std::string> Lines() const
    {
        const std::string text = Text();
        std::vector<std::string> lines;
        std::string line;
        for (size_t i = start_; i < text.size(); ++i) {
            if (text[i] == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += text[i];
            }
        }
        return lines;
    }

    bool Contains(const std::string &text) const { return Count(text) > 0; }

    size_t Count(const std::string &text) const
    {
        size_t n = 0;
        for (const std::string &line : Lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    size_t start_;
};

inline bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return dodada_test::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

// Key files made by the openssl command: an RSA-2048 pair (public key in the
// "PUBLIC KEY" form and in the PKCS#1 "RSA PUBLIC KEY" form) and an EC
// public key. Made once per test program.
struct TestKeys {
    dodada_test::TempDir dir {"analytics_keys"};
    std::string rsaPrivate = dir.Join("rsa_private.pem");
    std::string rsaPublic = dir.Join("rsa_public.pem");
    std::string rsaPublicPkcs1 = dir.Join("rsa_public_pkcs1.pem");
    std::string ecPublic = dir.Join("ec_public.pem");
    bool ok = false;

    static const TestKeys &Get()
    {
        static const TestKeys keys;
        return keys;
    }

private:
    TestKeys()
    {
        const std::string q1 = ShellQuote(rsaPrivate);
        const std::string ecPrivate = ShellQuote(dir.Join("ec_private.pem"));
        ok = Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + q1 + " 2>/dev/null").ok &&
             Run("openssl pkey -in " + q1 + " -pubout -out " + ShellQuote(rsaPublic) + " 2>/dev/null").ok &&
             Run("openssl rsa -in " + q1 + " -RSAPublicKey_out -out " + ShellQuote(rsaPublicPkcs1) +
                 " 2>/dev/null").ok &&
             Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + ecPrivate +
                 " 2>/dev/null").ok &&
             Run("openssl pkey -in " + ecPrivate + " -pubout -out " + ShellQuote(ecPublic) + " 2>/dev/null").ok;
    }
};

// What the collector does, with the openssl command: RSA-OAEP (SHA-1)
// decryption of the encrypted content key with the private key, then
// AES-128-CBC decryption of the sealed data (vector first). keyText gets the
// decrypted key text and plain the decrypted data; ok is false when either
// step fails.
struct Opened {
    bool ok = false;
    std::string keyText;
    std::vector<uint8_t> plain;
};

inline Opened OpenWithOpenssl(const std::string &privatePem, const std::vector<uint8_t> &encryptedKey,
                              const std::vector<uint8_t> &sealed)
{
    Opened result;
    dodada_test::TempDir dir("analytics_open");
    const std::string keyFile = dir.Join("key.bin");
    const std::string dataFile = dir.Join("data.bin");
    if (!WriteBytes(keyFile, encryptedKey) || sealed.size() < 16) {
        return result;
    }
    const auto key = Run("openssl pkeyutl -decrypt -inkey " + ShellQuote(privatePem) +
                         " -pkeyopt rsa_padding_mode:oaep -in " + ShellQuote(keyFile) + " 2>/dev/null");
    if (!key.ok) {
        return result;
    }
    result.keyText = key.out;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string iv;
    for (size_t i = 0; i < 16; ++i) {
        iv += kDigits[sealed[i] >> 4];
        iv += kDigits[sealed[i] & 0x0F];
    }
    if (!WriteBytes(dataFile, std::vector<uint8_t>(sealed.begin() + 16, sealed.end()))) {
        return result;
    }
    const auto plain = Run("openssl enc -d -aes-128-cbc -K " + ShellQuote(key.out) + " -iv " + iv + " -in " +
                           ShellQuote(dataFile) + " 2>/dev/null");
    result.ok = plain.ok;
    result.plain.assign(plain.out.begin(), plain.out.end());
    return result;
}

}  // namespace analytics_test

#endif
