# Read by ctest in a ThreadSanitizer build: every test gets the race suppressions beside this file
# after any options the caller set.
if("$ENV{TSAN_OPTIONS}" STREQUAL "")
  set(ENV{TSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
else()
  set(ENV{TSAN_OPTIONS} "$ENV{TSAN_OPTIONS}:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
