#pragma once

#include <span>
#include <string>
#include <vector>

namespace orvek {

struct IconImage {
    int pixels = 0;
    std::string png;
};

// The program icon's PNG pictures at 16, 32, 48, 64, 128 and 256 pixels,
// decompressed from the embedded table on first use and kept for the run.
const std::vector<IconImage>& program_icon_images();

// The picture of one size, or no bytes when there is none.
std::span<const unsigned char> program_icon_image(int pixels);

}  // namespace orvek
