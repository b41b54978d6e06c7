#include "client/export/export_pdf.h"

namespace client::pdf_export {

// The embedded faces are not linked yet: every text takes the Helvetica fallbacks.
ExportFonts embedded_fonts() { return {}; }

}  // namespace client::pdf_export
