# The relay connection: Boost.Beast (header-only) over OpenSSL, with Debian's root certificates
# built in.
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(client PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
cantelior_embed(client ca_bundle /etc/ssl/certs/ca-certificates.crt)
