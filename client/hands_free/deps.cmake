# The three face models are carried by the executable when .deps/face_models holds them; without
# them, loading the models fails with a clear text.
set(HF_MODEL_DIR ${CMAKE_SOURCE_DIR}/.deps/face_models)
if(EXISTS ${HF_MODEL_DIR}/face_detector.onnx AND EXISTS ${HF_MODEL_DIR}/face_landmarks.onnx
   AND EXISTS ${HF_MODEL_DIR}/face_blendshapes.onnx)
  cantelior_embed(client_base face_detector ${HF_MODEL_DIR}/face_detector.onnx)
  cantelior_embed(client_base face_landmarks ${HF_MODEL_DIR}/face_landmarks.onnx)
  cantelior_embed(client_base face_blendshapes ${HF_MODEL_DIR}/face_blendshapes.onnx)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/face_models.cpp PROPERTIES
    COMPILE_DEFINITIONS CANTELIOR_FACE_MODELS=1)
endif()
