# The service client.
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
target_link_libraries(client PUBLIC CURL::libcurl nlohmann_json::nlohmann_json)
