# The updater: HTTPS downloads (curl), archives (libarchive), SHA-256 and Ed25519 (OpenSSL).
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibArchive REQUIRED)
target_link_libraries(client PUBLIC CURL::libcurl OpenSSL::Crypto LibArchive::LibArchive)
# Base64 of the raw 32-byte Ed25519 public key that signs releases. Empty: every install fails.
set(CANTELIOR_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs client releases")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/update_key.cpp PROPERTIES
  COMPILE_DEFINITIONS "CANTELIOR_UPDATE_PUBLIC_KEY=\"${CANTELIOR_UPDATE_PUBLIC_KEY}\"")
