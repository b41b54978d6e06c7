# The export reads font cmaps and advances with FreeType.
find_package(Freetype REQUIRED)
target_link_libraries(client PUBLIC Freetype::Freetype)
