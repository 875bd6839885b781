// Writes accompaniment pattern files from a description: for the tests, the
// fuzz seeds and the file the control ships ("Vantrixj.Acc", written at
// build time by make_acc).
//
// The layout is fixed so that tests can lay the same bytes out by hand: the
// header at 0, the directory at 12, the style index at 76, then the style,
// variation and chord-type names, the root, shift-mode and section tables
// and the style blobs, each right after the one before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace acc {

struct Event {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    int32_t tick;
    uint32_t value; // end tick in the low 24 bits, flags on top
};

using Block = std::vector<Event>;
using Track = std::vector<Block>;

struct Style {
    std::string name;  // CP932
    uint8_t root;      // the highest root played without an octave drop
    uint8_t shiftMode; // of pattern track 3: nonzero scale shift, 0 voicing
    uint16_t word;
    uint8_t sections[64]; // blocks of each section
    std::vector<Track> tracks;
};

struct File {
    std::vector<Style> styles;
    std::vector<std::string> variations;
    std::vector<uint8_t> sectionOfVariation; // one per variation
    std::vector<std::string> chordTypes;
};

// The file's bytes.
std::vector<uint8_t> Write(const File& file);

// The file the control ships: four styles of six tracks (drums, bass, three
// chord tracks and a guide track that never sounds), eight variations and
// the 32 chord types.
File SampleFile();

// Where each part of Write's layout starts, for tests that cut files.
struct Layout {
    size_t styleIndex;
    size_t styleNames;
    size_t variationNames;
    size_t chordTypeNames;
    size_t rootTable;
    size_t shiftTable;
    size_t sectionTable;
    std::vector<size_t> blobs;
    std::vector<size_t> blobSizes;
    size_t end;
};
Layout LayoutOf(const File& file);

} // namespace acc
