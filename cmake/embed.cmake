# cantelior_embed(TARGET NAME FILE): links FILE's bytes into TARGET as read-only data through `.incbin`
# (no copy at run time). C++ reaches them through CANTELIOR_EMBED(NAME) in platform/embed/embed.h.
# A missing FILE leaves configure working; building TARGET then fails with a note to run scripts/setup.
function(cantelior_embed target name file)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "cantelior_embed: '${name}' is not an identifier")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${name}.S")
  if(EXISTS "${file}")
    # The digest makes the generated file (and so any compiler cache key) change with the bytes.
    file(SHA256 "${file}" digest)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    set(body "/* ${digest} */
  .section .rodata.cantelior_embed_${name},\"a\",@progbits
  .balign 16
  .global cantelior_embed_${name}_begin
  .type cantelior_embed_${name}_begin, @object
cantelior_embed_${name}_begin:
  .incbin \"${file}\"
  .global cantelior_embed_${name}_end
  .type cantelior_embed_${name}_end, @object
cantelior_embed_${name}_end:
  .byte 0
  .section .note.GNU-stack,\"\",@progbits
")
  else()
    set(body "  .error \"${file} is missing: run scripts/setup\"\n")
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT "${body}" @ONLY)
  set_source_files_properties("${out}" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
