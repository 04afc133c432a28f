/*
 * Turns an 8-bit three-channel image into a bitmap and writes the labels over it through a
 * graphics context. The pixels are copied first, so the text lies on top. An image that is empty
 * or of another type gives an invalid bitmap, and without labels or a graphics context the plain
 * picture is returned.
 */
#include "gui/OverlayBitmap.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <memory>

wxColour overlayColour(const cv::Scalar& c) {
    return wxColour(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                    static_cast<unsigned char>(c[2]));
}

wxBitmap overlayBitmap(const cv::Mat& rgb, const std::vector<meniskor::OverlayLabel>& labels, const wxFont& font) {
    if (rgb.empty() || rgb.type() != CV_8UC3) return wxBitmap();
    wxImage image(rgb.cols, rgb.rows, false);
    // Copied row by row, since a matrix may pad its rows while wxImage packs them at 3 bytes a
    // pixel.
    for (int y = 0; y < rgb.rows; ++y)
        std::memcpy(image.GetData() + static_cast<size_t>(y) * rgb.cols * 3, rgb.ptr(y), rgb.cols * 3);
    wxBitmap bitmap(image, -1);
    if (labels.empty()) return bitmap;

    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return bitmap;
    constexpr double kPad = 3.0;
    for (const meniskor::OverlayLabel& label : labels) {
        const wxString text = wxString::FromUTF8(label.text);
        gc->SetFont(font, overlayColour(label.colour));
        double width = 0, height = 0;
        gc->GetTextExtent(text, &width, &height);
        double x = label.align == meniskor::OverlayLabel::Align::End ? label.at.x - width : label.at.x;
        double y = label.at.y - height / 2;
        // Kept inside the view, where a label beside a contact near the border would leave it.
        x = std::clamp(x, kPad, std::max(kPad, rgb.cols - width - kPad));
        // The inner max keeps the upper bound from falling below kPad, as std::clamp requires: a
        // text 120 wide in a view 100 wide starts at 3.
        y = std::clamp(y, kPad, std::max(kPad, rgb.rows - height - kPad));
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(0, 0, 0, 170)));
        gc->DrawRoundedRectangle(x - kPad, y - kPad / 2, width + 2 * kPad, height + kPad, 3.0);
        gc->DrawText(text, x, y);
    }
    // The context goes first, while its bitmap is still selected in dc.
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
