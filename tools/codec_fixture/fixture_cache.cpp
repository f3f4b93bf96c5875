/*
 * Runs a command, or copies its outputs from a folder where an earlier run left them. The argument
 * list becomes a key text, whose hash names the entry's folder; the entry holds the outputs as
 * files named 0, 1 and so on, and the key text itself. A lookup compares that text before it
 * copies anything, and a miss runs the command and then stores its outputs. Trouble with the
 * folder never fails a call: it only means that the command runs or that nothing is kept.
 */
#include "fixture_cache.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "child_process.h"
#include "codec_fixture.h"

namespace dodada_fixture {

namespace {

namespace fs = std::filesystem;

// The command as the key: every argument, an output as its place among the
// outputs. Empty when the command names a path of another kind.
std::string KeyText(const std::vector<std::string> &argv, const std::vector<std::string> &outputs)
{
    std::string key;
    for (const std::string &arg : argv) {
        size_t output = 0;
        while (output < outputs.size() && outputs[output] != arg) {
            ++output;
        }
        if (output < outputs.size()) {
            // The output's index stands in for its path, so the same command writing to another
            // directory finds the same entry.
            key += "\x01output " + std::to_string(output);
        } else if (arg.find('/') != std::string::npos) {
            return {};
        } else {
            key += arg;
        }
        // The terminator keeps argument borders in the key: "ab", "c" and "a", "bc" would
        // otherwise read alike.
        key.push_back('\0');
    }
    return key;
}

std::string Hex64(uint64_t value)
{
    // Sixteen digits and the terminating zero. Zero padding gives names of one length, 255
    // becoming 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// FNV-1a: the entry's folder name only; the key text itself is compared.
uint64_t Fnv1a(const std::string &text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Without the cast a negative char would be sign-extended and flip the upper bits of the
        // hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// On false some outputs may already be overwritten; RunCached then runs the command, which writes
// them anew.
bool CopyOut(const fs::path &entry, const std::vector<std::string> &outputs)
{
    std::error_code error;
    for (size_t i = 0; i < outputs.size(); ++i) {
        fs::copy_file(entry / std::to_string(i), outputs[i], fs::copy_options::overwrite_existing, error);
        if (error) {
            return false;
        }
    }
    return true;
}

// Writes the entry aside and renames it into place; an entry another
// program put there first stays (it holds the same bytes).
void Keep(const fs::path &entry, const std::string &key, const std::vector<std::string> &outputs)
{
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    fs::create_directories(entry.parent_path(), error);
    // The process id and the counter keep programs and threads apart. The folder lies beside the
    // entry because a rename works only within one file system.
    const fs::path aside = entry.parent_path() / (".new-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(counter.fetch_add(1)) + "-" +
                                                  entry.filename().string());
    if (!fs::create_directory(aside, error) || error) {
        return;
    }
    bool whole = true;
    for (size_t i = 0; i < outputs.size() && whole; ++i) {
        fs::copy_file(outputs[i], aside / std::to_string(i), error);
        whole = !error;
    }
    if (whole) {
        whole = WriteFileBytes((aside / "key").string(), std::vector<uint8_t>(key.begin(), key.end()));
    }
    if (whole) {
        // Fails when a filled entry is already there; the copy made aside is then removed below.
        fs::rename(aside, entry, error);
    }
    if (!whole || error) {
        fs::remove_all(aside, error);
    }
}

// The entry's folder for a key (empty: the command is not one to keep).
std::string EntryOf(const std::string &key, const std::vector<std::string> &outputs, const std::string &cacheDir)
{
    // An empty key is KeyText's refusal, and a command without outputs would leave nothing to copy
    // back.
    if (cacheDir.empty() || key.empty() || outputs.empty()) {
        return {};
    }
    return (fs::path(cacheDir) / Hex64(Fnv1a(key))).string();
}

}  // namespace

// Works out the path as RunCached does, whether or not the entry exists.
std::string FixtureCacheEntry(const std::vector<std::string> &argv, const std::vector<std::string> &outputs,
                              const std::string &cacheDir)
{
    return EntryOf(KeyText(argv, outputs), outputs, cacheDir);
}

int RunCached(const std::vector<std::string> &argv, const std::vector<std::string> &outputs, int timeoutMs,
              const std::string &cacheDir)
{
    const std::string key = KeyText(argv, outputs);
    const std::string entry = EntryOf(key, outputs, cacheDir);
    if (entry.empty()) {
        return RunBounded(argv, timeoutMs);
    }
    std::error_code error;
    // Two commands whose hashes collide share a folder name, but their key texts differ, so the
    // second one runs each time instead of getting the first one's files.
    if (fs::is_directory(entry, error) &&
        ReadFileBytes((fs::path(entry) / "key").string()) == std::vector<uint8_t>(key.begin(), key.end()) &&
        CopyOut(entry, outputs)) {
        return 0;
    }
    const int code = RunBounded(argv, timeoutMs);
    if (code != 0) {
        return code;
    }
    for (const std::string &output : outputs) {
        // A command can succeed without writing everything; its code is passed on, and the
        // incomplete set is not stored.
        if (!fs::is_regular_file(output, error)) {
            return code;
        }
    }
    Keep(entry, key, outputs);
    return code;
}

int RunCached(const std::vector<std::string> &argv, const std::vector<std::string> &outputs, int timeoutMs)
{
    const char *dir = std::getenv("DODADA_FIXTURE_CACHE");
    // getenv gives null for an unset variable, from which no std::string may be built.
    return RunCached(argv, outputs, timeoutMs, dir == nullptr ? std::string() : std::string(dir));
}

}  // namespace dodada_fixture
