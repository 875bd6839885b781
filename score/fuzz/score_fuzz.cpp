// Fuzz target of the score reader: any bytes either load or fail with the
// reader's exceptions; what loads stores again, and that file loads back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "score/quelmo_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQuelmoHeader header;
    CQuelmoTune tune;
    try {
        quelmo::LoadScore(data, size, header, tune);
    } catch (const CException&) {
        return 0;
    }
    std::vector<BYTE> stored = quelmo::StoreScore(header, tune);
    CQuelmoHeader header2;
    CQuelmoTune tune2;
    try {
        quelmo::LoadScore(stored.data(), stored.size(), header2, tune2);
    } catch (const CException&) {
        std::abort(); // a file this system wrote must read back
    }
    if (quelmo::StoreScore(header2, tune2) != stored)
        std::abort();
    return 0;
}
