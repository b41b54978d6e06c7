#include "client/export/export_pdf.h"
#include "platform/embed/fonts.h"

namespace client::pdf_export {

ExportFonts embedded_fonts() {
  namespace e = platform::embed;
  // The interface's proportional family after Ubuntu Light, in its order.
  return {e::noto_music(),
          e::ubuntu_light(),
          {{e::symbola(), false, false},
           {e::vazirmatn_ui(), true, false},
           {e::noto_sans_arabic(), true, false},
           {e::noto_music(), true, true},
           {e::noto_sans_hebrew(), true, false}}};
}

}  // namespace client::pdf_export
