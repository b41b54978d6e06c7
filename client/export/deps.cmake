# The export reads font cmaps and advances with FreeType and embeds the look's music and
# proportional faces.
find_package(Freetype REQUIRED)
target_link_libraries(client PUBLIC Freetype::Freetype cantelior_fonts)
