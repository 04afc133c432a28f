#pragma once

#include <wx/image.h>

#include <cairo.h>

#include <functional>

/// What `draw` draws onto a cairo image of `size` pixels (the charts paint their own background), as the
/// toolkit's image: the charts' snapshots for tests and screenshots. An empty image for an empty size.
wxImage drawnImage(wxSize size, const std::function<void(cairo_t*)>& draw);
