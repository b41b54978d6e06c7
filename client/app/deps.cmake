# The room-status request.
find_package(CURL REQUIRED)
target_link_libraries(client PUBLIC CURL::libcurl)
