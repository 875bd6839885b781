// Writes the accompaniment pattern file the control ships:
//   make_acc FILE          the sample file
//   make_acc --seeds DIR   the sample and small variants as fuzz seeds
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "playback/tests/acc_writer.h"

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A one-style file with a few events: small enough for the fuzzer to mutate
// every field.
acc::File TinyFile()
{
    acc::File f;
    acc::Style s{};
    s.name = "Tiny";
    s.root = 5;
    s.shiftMode = 1;
    s.word = 0x0404;
    s.sections[0] = 1;
    s.sections[1] = 1;
    s.tracks = {{{{0x90, 36, 100, 0, 48}}, {}}, {{{0x90, 36, 90, 0, 96}}, {{0x90, 43, 90, 192, 288}}},
                {{{0x90, 60, 80, 0, 384}, {0x90, 64, 80, 0, 384}, {0xB0, 7, 100, 0, 0}}, {}},
                {{{0x90, 72, 70, 96, 144}}, {{0xFF, 0x2F, 1, 0, 0}}}, {{}, {}}};
    f.styles.push_back(s);
    f.variations = {"A", "B"};
    f.sectionOfVariation = {0, 1};
    f.chordTypes = {"", "m"};
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
        const std::string dir = argv[2];
        return Save(dir + "/sample.acc", acc::Write(acc::SampleFile())) && Save(dir + "/tiny.acc", acc::Write(TinyFile()))
                   ? 0
                   : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_acc FILE | make_acc --seeds DIR\n");
        return 2;
    }
    if (!Save(argv[1], acc::Write(acc::SampleFile()))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
