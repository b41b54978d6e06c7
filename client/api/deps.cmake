# The service client.
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
target_link_libraries(client_base PUBLIC CURL::libcurl nlohmann_json::nlohmann_json)
# Browser sign-in: random bytes and SHA-256.
find_package(OpenSSL REQUIRED)
target_link_libraries(client_base PUBLIC OpenSSL::Crypto)
