# The cross-device test's default score: a two-page PDF made with the build, its path fixed in
# the program.
add_executable(cross_test_score ${CMAKE_CURRENT_LIST_DIR}/score/make_score.cpp)
target_link_libraries(cross_test_score PRIVATE shared)
set(CANTELIOR_CROSS_SCORE_PDF ${CMAKE_BINARY_DIR}/assets/nacturn.pdf)
add_custom_command(OUTPUT ${CANTELIOR_CROSS_SCORE_PDF}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/assets
                   COMMAND cross_test_score ${CANTELIOR_CROSS_SCORE_PDF}
                   DEPENDS cross_test_score)
add_custom_target(cross_test_score_pdf DEPENDS ${CANTELIOR_CROSS_SCORE_PDF})
add_dependencies(client_base cross_test_score_pdf)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/config.cpp TARGET_DIRECTORY client PROPERTIES
                            COMPILE_DEFINITIONS "CANTELIOR_CROSS_SCORE=\"${CANTELIOR_CROSS_SCORE_PDF}\"")
