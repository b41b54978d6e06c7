/*
 * Gives typed access to the ONNX Runtime function table. A caller gets an OrtApiBase, asks its
 * GetApi for the table at kApiVersion, then works through the slots: environment, session options,
 * session, tensors over its own memory, and Run. Slots returning OrtStatus* give null on success;
 * otherwise the caller reads the error and releases the status. Objects handed out through out
 * parameters go back through their matching Release slot, except names, which the allocator frees,
 * and the default allocator, which stays the runtime's.
 */
#pragma once
// Our own declarations of the few ONNX Runtime C entry points we call. The library exports one
// function, OrtGetApiBase; everything else is a slot of the OrtApi table, declared here in the
// table's own order up to the last slot we use (a slot out of place would call another
// function). Slots we do not call are untyped placeholders that keep the order.
#include <cstddef>
#include <cstdint>

namespace platform::ort {

// Declared but not defined, so code here can only hold pointers to them; making and freeing them
// is left to the library.
struct OrtEnv;
struct OrtStatus;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;

// The runtime version 1.30 serves tables up to this version; we ask for one it serves.
inline constexpr uint32_t kApiVersion = 17;

// These values cross into the library as plain integers, so the order matters: counting from 0,
// WARNING is 2 and FATAL is 4.
enum OrtLoggingLevel { ORT_LOGGING_LEVEL_VERBOSE, ORT_LOGGING_LEVEL_INFO, ORT_LOGGING_LEVEL_WARNING,
                       ORT_LOGGING_LEVEL_ERROR, ORT_LOGGING_LEVEL_FATAL };
enum OrtAllocatorType { OrtInvalidAllocator = -1, OrtDeviceAllocator = 0, OrtArenaAllocator = 1 };
enum OrtMemType { OrtMemTypeCPUInput = -2, OrtMemTypeCPUOutput = -1, OrtMemTypeDefault = 0 };
// The library knows more element types than these two and may report one through
// GetTensorElementType, so compare with FLOAT instead of assuming it.
enum ONNXTensorElementDataType { ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1 };

using Slot = void*;

// Each member is one pointer wide, so slot n lies n × sizeof(void*) bytes in: with 8-byte
// pointers, Run at slot 9 is at byte 72. The numbers on the right count names, not lines; losing
// one name from a Slot list shifts every slot after it.
struct OrtApi {
  OrtStatus* (*CreateStatus)(int code, const char* msg);                                   // 0
  int (*GetErrorCode)(const OrtStatus* status);                                            // 1
  // The text belongs to the status, so copy it before ReleaseStatus.
  const char* (*GetErrorMessage)(const OrtStatus* status);                                 // 2
  OrtStatus* (*CreateEnv)(OrtLoggingLevel level, const char* logid, OrtEnv** out);         // 3
  Slot CreateEnvWithCustomLogger, EnableTelemetryEvents, DisableTelemetryEvents;          // 4-6
  Slot CreateSession;                                                                      // 7
  OrtStatus* (*CreateSessionFromArray)(const OrtEnv* env, const void* data, size_t length,
                                       const OrtSessionOptions* options, OrtSession** out);  // 8
  // Names and values pair by position: input_names[i] names inputs[i]. An outputs entry that is
  // null on entry is allocated by the runtime and becomes the caller's to release with
  // ReleaseValue; a non-null one is written in place, so clear the array first.
  OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* run_options, const char* const* input_names,
                    const OrtValue* const* inputs, size_t input_count, const char* const* output_names,
                    size_t output_count, OrtValue** outputs);                              // 9
  OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);                             // 10
  // Thirteen names for slots 11 to 23.
  Slot SetOptimizedModelFilePath, CloneSessionOptions, SetSessionExecutionMode, EnableProfiling,
      DisableProfiling, EnableMemPattern, DisableMemPattern, EnableCpuMemArena, DisableCpuMemArena,
      SetSessionLogId, SetSessionLogVerbosityLevel, SetSessionLogSeverityLevel,
      SetSessionGraphOptimizationLevel;                                                    // 11-23
  // 0 leaves the number of threads to the runtime.
  OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);            // 24
  Slot SetInterOpNumThreads;                                                               // 25
  Slot CreateCustomOpDomain, CustomOpDomain_Add, AddCustomOpDomain, RegisterCustomOpsLibrary;  // 26-29
  // This count and the next bound the index passed to the two name slots.
  OrtStatus* (*SessionGetInputCount)(const OrtSession* session, size_t* out);             // 30
  OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, size_t* out);            // 31
  Slot SessionGetOverridableInitializerCount, SessionGetInputTypeInfo, SessionGetOutputTypeInfo,
      SessionGetOverridableInitializerTypeInfo;                                            // 32-35
  // The name is allocated with the given allocator and must go back through AllocatorFree with
  // that same allocator, not through free().
  OrtStatus* (*SessionGetInputName)(const OrtSession* session, size_t index, OrtAllocator* allocator,
                                    char** out);                                           // 36
  OrtStatus* (*SessionGetOutputName)(const OrtSession* session, size_t index, OrtAllocator* allocator,
                                     char** out);                                          // 37
  Slot SessionGetOverridableInitializerName;                                               // 38
  Slot CreateRunOptions, RunOptionsSetRunLogVerbosityLevel, RunOptionsSetRunLogSeverityLevel,
      RunOptionsSetRunTag, RunOptionsGetRunLogVerbosityLevel, RunOptionsGetRunLogSeverityLevel,
      RunOptionsGetRunTag, RunOptionsSetTerminate, RunOptionsUnsetTerminate;               // 39-47
  Slot CreateTensorAsOrtValue;                                                             // 48
  // The tensor refers to data without copying it, so the buffer must outlive the value. bytes is a
  // size, not an element count: a float tensor of shape 1 × 3 × 224 × 224 has rank 4 and needs
  // 150528 × 4 = 602112 bytes.
  OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, size_t bytes,
                                               const int64_t* shape, size_t rank,
                                               ONNXTensorElementDataType type, OrtValue** out);  // 49
  Slot IsTensor;                                                                           // 50
  // Gives a pointer into the value's own buffer, valid until the value is released. It carries no
  // length; that comes from the shape info.
  OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);                        // 51
  Slot FillStringTensor, GetStringTensorDataLength, GetStringTensorContent, CastTypeInfoToTensorInfo,
      GetOnnxTypeFromTypeInfo, CreateTensorTypeAndShapeInfo, SetTensorElementType, SetDimensions;  // 52-59
  OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, ONNXTensorElementDataType* out);  // 60
  Slot GetDimensionsCount, GetDimensions, GetSymbolicDimensions;                           // 61-63
  // The product of the dimensions, in elements: 1 × 1000 gives 1000, which is 4000 bytes of
  // floats.
  OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);  // 64
  // Makes a new info object for each call, to be released through slot 99.
  OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);   // 65
  Slot GetTypeInfo, GetValueType, CreateMemoryInfo;                                        // 66-68
  OrtStatus* (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType mem_type, OrtMemoryInfo** out);  // 69
  Slot CompareMemoryInfo, MemoryInfoGetName, MemoryInfoGetId, MemoryInfoGetMemType, MemoryInfoGetType,
      AllocatorAlloc;                                                                      // 70-75
  OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* p);                          // 76
  Slot AllocatorGetInfo;                                                                   // 77
  // Hands out the runtime's own shared allocator, which the caller must not release.
  OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                       // 78
  Slot AddFreeDimensionOverride, GetValue, GetValueCount, CreateValue, CreateOpaqueValue, GetOpaqueValue,
      KernelInfoGetAttribute_float, KernelInfoGetAttribute_int64, KernelInfoGetAttribute_string,
      KernelContext_GetInputCount, KernelContext_GetOutputCount, KernelContext_GetInput,
      KernelContext_GetOutput;                                                             // 79-91
  // Release sessions before the environment they were made from.
  void (*ReleaseEnv)(OrtEnv* p);                                                           // 92
  void (*ReleaseStatus)(OrtStatus* p);                                                     // 93
  void (*ReleaseMemoryInfo)(OrtMemoryInfo* p);                                             // 94
  void (*ReleaseSession)(OrtSession* p);                                                   // 95
  void (*ReleaseValue)(OrtValue* p);                                                       // 96
  Slot ReleaseRunOptions, ReleaseTypeInfo;                                                 // 97-98
  void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* p);                     // 99
  void (*ReleaseSessionOptions)(OrtSessionOptions* p);                                     // 100
  // Later slots are not declared: nothing past ReleaseSessionOptions is called.
};

// These stop the build when a name is missing or added before a checked slot, and the last one
// covers the full count. They check positions only, so two Slot names swapped between them would
// still pass.
static_assert(offsetof(OrtApi, SetIntraOpNumThreads) / sizeof(void*) == 24);
static_assert(offsetof(OrtApi, SessionGetOutputName) / sizeof(void*) == 37);
static_assert(offsetof(OrtApi, CreateTensorWithDataAsOrtValue) / sizeof(void*) == 49);
static_assert(offsetof(OrtApi, GetTensorElementType) / sizeof(void*) == 60);
static_assert(offsetof(OrtApi, GetTensorTypeAndShape) / sizeof(void*) == 65);
static_assert(offsetof(OrtApi, GetAllocatorWithDefaultOptions) / sizeof(void*) == 78);
static_assert(offsetof(OrtApi, ReleaseSessionOptions) / sizeof(void*) == 100);

// GetApi returns null for a version the library does not serve, so test the result before using a
// slot. The table belongs to the library and is not freed.
struct OrtApiBase {
  const OrtApi* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)();
};

using GetApiBaseFn = const OrtApiBase* (*)();

}  // namespace platform::ort
