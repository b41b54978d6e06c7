# The desktop secret store.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CANTELIOR_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(client_base PUBLIC PkgConfig::CANTELIOR_SECRET)
