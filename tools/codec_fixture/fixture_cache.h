// Fixtures made before: the files a command made from generated inputs
// alone (ffmpeg's lavfi sources), kept in a folder under a key of the
// command with its output paths left out. Such a command makes the same
// bytes every time with the same programs, so a second run of the tests
// copies them instead of starting ffmpeg again: a start of ffmpeg costs
// about a tenth of a processor second before it does anything, and making
// streams and clips was most of the tests' ffmpeg time (some 430 of about
// 900 starts in one run of the tests).
// The folder comes from DODADA_FIXTURE_CACHE (unset or empty: nothing is
// kept, every command runs). Its name has to change with the programs
// that make the files (scripts/test names it after ffmpeg's version and
// libraries).
#ifndef DODADA_TOOLS_FIXTURE_CACHE_H
#define DODADA_TOOLS_FIXTURE_CACHE_H

#include <string>
#include <vector>

namespace dodada_fixture {

// Runs argv within timeoutMs (RunBounded) unless the folder holds what the
// same command made before; outputs are the files argv writes, each named
// in argv. 0 with every output in place, else the command's code.
// A command with any other path among its arguments (an input file, a
// filter that reads one) always runs: the key cannot tell that file's
// content. Nothing is kept for a command that failed or left an output
// missing. Entries appear whole or not at all (each is written aside and
// renamed into place), so programs running at once may share the folder.
int RunCached(const std::vector<std::string> &argv, const std::vector<std::string> &outputs, int timeoutMs,
              const std::string &cacheDir);
// The same with the folder of DODADA_FIXTURE_CACHE.
int RunCached(const std::vector<std::string> &argv, const std::vector<std::string> &outputs, int timeoutMs);

// The folder an entry of the command takes in cacheDir (for tests); empty
// when the command is not one the cache keeps.
std::string FixtureCacheEntry(const std::vector<std::string> &argv, const std::vector<std::string> &outputs,
                              const std::string &cacheDir);

}  // namespace dodada_fixture

#endif
