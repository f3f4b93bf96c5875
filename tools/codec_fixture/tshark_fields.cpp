/*
 * Runs tshark over a capture and splits its printed lines into one field-to-text map per frame.
 * The order of the wanted fields ties the two halves together: it sets the order of the "-e"
 * options and names the cells when each line is split.
 */
#include "tshark_fields.h"

#include <fstream>
#include <sstream>

#include "child_process.h"

namespace dodada_fixture {

namespace {

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TsharkResult TsharkFields(const std::string &pcap, const std::string &decodeAs,
                          const std::vector<std::string> &fields, const std::string &workDir)
{
    TsharkResult result;
    const std::string out = workDir + "/tshark_fields.txt";
    const std::string err = workDir + "/tshark_fields.err";
    std::vector<std::string> argv = {"tshark", "-n", "-r", pcap, "-d", decodeAs, "-T", "fields",
                                     "-E", "separator=;", "-E", "aggregator=,", "-E", "occurrence=a"};
    for (const std::string &f : fields) {
        argv.push_back("-e");
        argv.push_back(f);
    }
    result.status = RunBounded(argv, 60000, out, err);
    result.output = ReadText(out);
    result.error = ReadText(err);
    std::istringstream lines(result.output);
    std::string line;
    // Parsing doesn't depend on the status, so callers must check it themselves.
    while (std::getline(lines, line)) {
        TsharkFrame frame;
        std::istringstream cells(line);
        std::string cell;
        for (const std::string &f : fields) {
            if (!std::getline(cells, cell, ';')) {
                // At the end of a line getline leaves the old text in place; without the clear, a
                // missing field would repeat its neighbour's value.
                cell.clear();
            }
            frame[f] = cell;
        }
        result.frames.push_back(frame);
    }
    return result;
}

}  // namespace dodada_fixture
