// In-memory picture decoding: PNG, JPEG and BMP to a packed 24-bit DIB.
#pragma once

#include <string>
#include <vector>

#include "plat/types.h"

namespace plat {

enum class ImageDecode {
    Ok,          // dib holds the picture
    Unsupported, // a format this layer does not decode (metafiles and the like)
    Corrupt,     // a format it decodes, but the data is bad
};

// Decodes the bytes into a packed DIB: a 40-byte BITMAPINFOHEADER (biBitCount
// 24, BI_RGB, no colour table) followed by bottom-up rows padded to 4 bytes.
// No temporary files, no change of the process locale.
ImageDecode DecodeImageToDib24(const BYTE* pData, size_t nSize, std::vector<BYTE>& dib,
                               std::string* pError = nullptr);

} // namespace plat
