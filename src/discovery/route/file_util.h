// Whole-file reading and writing of the network-common library.
#ifndef DODADA_DISCOVERY_ROUTE_FILE_UTIL_H
#define DODADA_DISCOVERY_ROUTE_FILE_UTIL_H

#include <ios>
#include <string>

namespace netcradle {

enum FileResult : int {
    FILE_OK = 0,
    FILE_NOT_REGULAR = 1,      // read: missing or not a regular file
    FILE_EMPTY_OR_CLOSED = 2,  // read: empty, or cannot be opened
    FILE_SIZE_CHANGED = 3,     // read: the bytes read differ from the size stat gave
    FILE_NOT_WRITTEN = 4,      // write: cannot be opened, or the text did not reach the file
    FILE_NO_PARENT = 5,        // write: the parent is not an existing folder
    FILE_IS_DIRECTORY = 6,     // write: the path names a folder
};

// The whole file into out. out stays untouched for 1 and 2 and is emptied
// for 3.
int ReadFile(const std::string &path, std::string &out);
// Writes the whole text; output is always added to the mode (out|binary
// creates or truncates and writes byte for byte).
int WriteFile(const std::string &text, const std::string &path, std::ios_base::openmode mode);

}  // namespace netcradle

#endif
