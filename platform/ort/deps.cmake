# Copies ONNX Runtime from .deps beside the application executable, the first place it is looked for.
set(CANTELIOR_ORT_SO ${CANTELIOR_DEPS}/onnxruntime/libonnxruntime.so)
if(EXISTS ${CANTELIOR_ORT_SO})
  set(CANTELIOR_ORT_COPY ${CMAKE_BINARY_DIR}/client/libonnxruntime.so)
  add_custom_command(OUTPUT ${CANTELIOR_ORT_COPY}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CANTELIOR_ORT_SO} ${CANTELIOR_ORT_COPY}
    DEPENDS ${CANTELIOR_ORT_SO}
    COMMENT "Copying libonnxruntime.so beside the application")
  add_custom_target(onnxruntime_copy ALL DEPENDS ${CANTELIOR_ORT_COPY})
  add_dependencies(platform onnxruntime_copy)
endif()
