/*
 * Decompresses the embedded program icons once, on first use, and shares that one list with every
 * caller. The lookup by size returns a view into the list, not a copy.
 */
#include "config/icons.hpp"

#include <utility>

#include "config/embedded.hpp"

namespace orvek {

const std::vector<IconImage>& program_icon_images() {
    static const std::vector<IconImage> images = [] {
        std::vector<IconImage> out;
        webview::AssetTable table = embedded_icons();
        for (int pixels : {16, 32, 48, 64, 128, 256}) {
            const webview::AssetEntry* entry =
                table.find("/orvek-" + std::to_string(pixels) + ".png");
            // A size that is absent or fails to decompress is skipped, so the list may hold fewer
            // than six images.
            if (entry == nullptr) continue;
            if (auto bytes = webview::decompress_asset(*entry))
                out.push_back({pixels, std::move(*bytes)});
        }
        return out;
    }();
    return images;
}

std::span<const unsigned char> program_icon_image(int pixels) {
    for (const IconImage& image : program_icon_images()) {
        if (image.pixels == pixels) {
            return {reinterpret_cast<const unsigned char*>(image.png.data()), image.png.size()};
        }
    }
    // An empty span means no such size, as for 24.
    return {};
}

}  // namespace orvek
