# The embedded fonts: one static library of read-only data, linked by whoever paints text.
add_library(cantelior_fonts STATIC)
set_target_properties(cantelior_fonts PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(cantelior_fonts PUBLIC ${CMAKE_SOURCE_DIR})
foreach(pair
    "font_vazirmatn_ui:Vazirmatn-UI-Regular.ttf"
    "font_noto_sans_arabic:NotoSansArabic-Regular.ttf"
    "font_noto_music:NotoMusic-Regular.ttf"
    "font_noto_sans_hebrew:NotoSansHebrew-Regular.ttf"
    "font_ubuntu_light:Ubuntu-Light.ttf"
    "font_hack:Hack-Regular.ttf"
    "font_symbola:Symbola.ttf")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 sym)
  list(GET pair 1 file)
  cantelior_embed(cantelior_fonts ${sym} ${CANTELIOR_DEPS}/fonts/${file})
endforeach()
