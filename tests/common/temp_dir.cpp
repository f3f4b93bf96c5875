/*
 * Creates the scratch folder in the constructor and removes it in the destructor, with small
 * helpers that read and write whole files.
 */
#include "common/temp_dir.h"

#include "scratch_dir.h"

#include <fstream>
#include <sstream>

namespace dodada_test {

TempDir::TempDir(const std::string &prefix) : path_(dodada_scratch::MakeScratchDir(prefix)) {}

TempDir::~TempDir() { dodada_scratch::RemoveScratchDir(path_); }

std::string TempDir::Join(const std::string &relative) const
{
    return path_ + "/" + relative;
}

std::string ReadFileText(const std::string &path)
{
    // Binary mode keeps each byte as stored; a file that fails to open leaves the stream empty, so
    // the result is "".
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::string text = ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteFileText(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

}  // namespace dodada_test
