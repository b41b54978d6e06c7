# Read by ctest in a sanitizer build: every test gets the leak suppressions beside this file after
# any sanitizer options the caller set, leak checks unless the caller turned them off, and UBSan's
# stack traces.
function(sanitizer_option var opt)
  if("$ENV{${var}}" STREQUAL "")
    set(ENV{${var}} "${opt}")
  else()
    set(ENV{${var}} "$ENV{${var}}:${opt}")
  endif()
endfunction()
if(NOT "$ENV{ASAN_OPTIONS}" MATCHES "detect_leaks")
  sanitizer_option(ASAN_OPTIONS detect_leaks=1)
endif()
sanitizer_option(LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
sanitizer_option(UBSAN_OPTIONS print_stacktrace=1)
