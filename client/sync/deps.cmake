# The relay connection: Boost.Beast (header-only) over OpenSSL, with Debian's root certificates
# built in.
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(client PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
cantelior_embed(client ca_bundle /etc/ssl/certs/ca-certificates.crt)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Boost 1.74's Asio looks for clang's coroutines only in libc++; libstdc++'s <coroutine> serves.
  target_compile_definitions(client PRIVATE BOOST_ASIO_HAS_CO_AWAIT=1 BOOST_ASIO_HAS_STD_COROUTINE=1)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CANTELIOR_FUZZ)
  # Clang 14 cannot assemble these coroutines under UBSan ("cannot represent a difference across
  # sections"); they keep ASan.
  file(GLOB RELAY_SOURCES ${CMAKE_CURRENT_LIST_DIR}/relay_*.cpp)
  set_source_files_properties(${RELAY_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined)
endif()
