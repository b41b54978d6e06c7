# cantelior_targets_under(DIR VAR): every target defined in DIR and the folders below it.
function(cantelior_targets_under dir var)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    cantelior_targets_under(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# cantelior_links_client(TARGET VAR): whether TARGET links the application library (client),
# directly or through other targets.
function(cantelior_links_client t var)
  set(seen "")
  set(todo ${t})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo cur)
    if(cur IN_LIST seen OR NOT TARGET ${cur})
      continue()
    endif()
    list(APPEND seen ${cur})
    if(cur STREQUAL "client")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${cur} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${cur} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(libs ${cur} LINK_LIBRARIES)
    endif()
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# cantelior_reuse_test_pch(DIR): every C++ executable and library defined under DIR that links the
# application library reads the one precompiled header of the tests (tests_pch). It pays only
# there: a test of the application object compiles in about half the time with it, while a test
# of the engines alone (ydoc, the shared library, client_base) gains nothing and needs twice the
# memory.
function(cantelior_reuse_test_pch dir)
  cantelior_targets_under(${dir} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT (type STREQUAL "EXECUTABLE" OR type STREQUAL "STATIC_LIBRARY") OR t STREQUAL "tests_pch")
      continue()
    endif()
    cantelior_links_client(${t} wanted)
    if(wanted)
      # The header is valid only where the macros of GoogleTest and fmt and the thread flag (which
      # glib's compile flags bring to most test programs) match its own.
      target_compile_options(${t} PRIVATE -pthread)
      target_compile_definitions(${t} PRIVATE GTEST_HAS_PTHREAD=1 FMT_SHARED)
      target_precompile_headers(${t} REUSE_FROM tests_pch)
    endif()
  endforeach()
endfunction()
