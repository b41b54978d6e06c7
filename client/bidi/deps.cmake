# The Unicode property tables (Alphabetic, number categories) come from ICU.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(client_base PUBLIC ICU::uc)
