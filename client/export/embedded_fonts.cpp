#include "client/export/export_pdf.h"
#include "platform/embed/fonts.h"

namespace client::pdf_export {

ExportFonts embedded_fonts() { return {platform::embed::noto_music(), platform::embed::ubuntu_light()}; }

}  // namespace client::pdf_export
