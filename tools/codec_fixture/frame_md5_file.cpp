// Reading a framemd5 file needs no codec library: it lives in the core.
#include <fstream>

#include "frame_md5.h"

namespace dodada_fixture {

std::vector<std::string> ReadFrameMd5File(const std::string &path)
{
    std::vector<std::string> hashes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string::size_type comma = line.rfind(',');
        std::string hash = comma == std::string::npos ? line : line.substr(comma + 1);
        const std::string::size_type first = hash.find_first_not_of(' ');
        hashes.push_back(first == std::string::npos ? "" : hash.substr(first));
    }
    return hashes;
}

}  // namespace dodada_fixture
