# Stacks for crash reports: GCC's libbacktrace (shipped with the compiler), else execinfo. Clang
# finds GCC's library but not its header, which lies in GCC's own include folder.
include(CheckIncludeFileCXX)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
                OUTPUT_VARIABLE CANTELIOR_LIBBACKTRACE OUTPUT_STRIP_TRAILING_WHITESPACE)
check_include_file_cxx(backtrace.h CANTELIOR_BACKTRACE_HEADER)
if(IS_ABSOLUTE "${CANTELIOR_LIBBACKTRACE}" AND EXISTS "${CANTELIOR_LIBBACKTRACE}" AND CANTELIOR_BACKTRACE_HEADER)
  target_compile_definitions(client PRIVATE CANTELIOR_HAVE_LIBBACKTRACE=1)
  target_link_libraries(client PUBLIC "${CANTELIOR_LIBBACKTRACE}")
else()
  target_link_libraries(client PUBLIC ${CMAKE_DL_LIBS})
endif()
