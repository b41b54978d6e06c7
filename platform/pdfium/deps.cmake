# Copies PDFium from .deps into the build output folder, the first place a bind looks.
set(CANTELIOR_PDFIUM_SO ${CANTELIOR_DEPS}/pdfium/libpdfium.so)
set(CANTELIOR_PDFIUM_COPY ${CMAKE_BINARY_DIR}/libpdfium.so)
add_custom_command(OUTPUT ${CANTELIOR_PDFIUM_COPY}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CANTELIOR_PDFIUM_SO} ${CANTELIOR_PDFIUM_COPY}
  DEPENDS ${CANTELIOR_PDFIUM_SO}
  COMMENT "Copying libpdfium.so into the build folder")
add_custom_target(pdfium_copy ALL DEPENDS ${CANTELIOR_PDFIUM_COPY})
add_dependencies(platform pdfium_copy)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/pdfium.cpp PROPERTIES
  COMPILE_DEFINITIONS "CANTELIOR_PDFIUM_BUILD_DIR=\"${CMAKE_BINARY_DIR}\"")
