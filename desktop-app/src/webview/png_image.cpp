/*
 * Decodes a whole PNG held in memory into a pixbuf by one write to a gdk-pixbuf loader, returning
 * a message instead when any step fails.
 */
#include "webview/png_image.hpp"

namespace orvek::webview {

std::expected<GObjectPtr<GdkPixbuf>, std::string> decode_png(std::span<const unsigned char> bytes) {
    GError* error = nullptr;
    auto loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &error));
    if (!loader) {
        std::string text = error != nullptr ? error->message : "no PNG decoder";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    // The loader must be closed whatever happened, or it complains when freed.
    bool wrote = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // After a failed write the error is already set, and a GError must not be set twice, so close
    // gets no place to report.
    bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &error : nullptr);
    if (!wrote || !closed) {
        std::string text = error != nullptr ? error->message : "the picture cannot be decoded";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return std::unexpected("the picture cannot be decoded");
    // The loader owns the pixbuf it hands out; the extra reference keeps the picture alive once
    // the loader is freed.
    return GObjectPtr<GdkPixbuf>::ref(pixbuf);
}

}  // namespace orvek::webview
