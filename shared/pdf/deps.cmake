# PDF writing (zlib) and the picture decoders used by the picture-to-PDF conversion.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CANTELIOR_PICTURE_LIBS REQUIRED IMPORTED_TARGET libturbojpeg libwebp libtiff-4 stb)
target_link_libraries(shared PUBLIC ZLIB::ZLIB PkgConfig::CANTELIOR_PICTURE_LIBS)
