// One mark of every kind, in root-map order, with a colour chosen by the caller (comments and
// audio pins have fixed colours of their own).
#pragma once
#include <string>

#include "client/app/pdf_viewer_app.h"

namespace paint_test {

using shared::model::Color;

// Kind index (root-map order) -> a colour unique to that kind: (k + 1) * 10, 7, 200, 255.
inline Color kind_color(size_t k) { return Color{uint8_t((k + 1) * 10), 7, 200, 255}; }

// Writes mark k of the 22 kinds on `page`, with id "<prefix><k>", the author and the colour.
void write_mark(client::app::PdfViewerApp& app, size_t k, uint16_t page, const std::string& id,
                const std::string& author, Color color, float dx = 0);
void write_all(client::app::PdfViewerApp& app, uint16_t page, const std::string& prefix, const std::string& author,
               float dx = 0);

}  // namespace paint_test
