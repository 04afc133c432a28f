/*
 * Renders a drawing callback into memory and repacks cairo's 32-bit pixels as the three-byte RGB
 * that wxImage holds.
 */
#include "gui/CairoImage.h"

#include <cstdint>

wxImage drawnImage(wxSize size, const std::function<void(cairo_t*)>& draw) {
    if (size.x <= 0 || size.y <= 0) return wxImage();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    wxImage image(size.x, size.y, false);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* out = image.GetData();
    for (int y = 0; y < size.y; ++y) {
        // Rows are stride bytes apart, which may exceed four times the width. Each pixel is a
        // native-endian word with red in bits 16 to 23: 0x00FF8040 gives 255, 128, 64.
        const auto* row = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(y) * stride);
        for (int x = 0; x < size.x; ++x) {
            *out++ = static_cast<unsigned char>(row[x] >> 16);
            *out++ = static_cast<unsigned char>(row[x] >> 8);
            *out++ = static_cast<unsigned char>(row[x]);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}
