# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra)

# Hardening as Debian builds its programs: checked buffer functions where the optimiser runs, and
# relocations resolved at start and then read only.
if(NOT TICKORA_SANITIZE AND NOT TICKORA_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

if(TICKORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TICKORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TICKORA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Libraries that tools, fuzzers and benchmarks may link; filled by tickora_add_library.
set_property(GLOBAL PROPERTY TICKORA_CORE_LIBS "")

# tickora_add_library(name dir DEPS ...): one static library per source folder, built from every
# .cpp in it. A folder without sources yet becomes an interface target, so that dependants link.
function(tickora_add_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TICKORA_CORE_LIBS ${name})
endfunction()

# tickora_add_tests(name LABEL label [SOURCES ...] [LIBS ...] [DEFINITIONS ...]):
# one GoogleTest executable; without SOURCES it takes every *_test.cpp of the calling folder.
function(tickora_add_tests name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TICKORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TICKORA_BINARY_DIR="${PROJECT_BINARY_DIR}" ${ARG_DEFINITIONS})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# For tests that start the project's programs: <DEFS_VAR> gets a definition <TOOL>_PATH="<file>"
# and <DEPS_VAR> the target, for each of the named programs that this build has.
function(tickora_tool_paths defs_var deps_var)
  set(defs "")
  set(deps "")
  foreach(tool IN LISTS ARGN)
    string(TOUPPER ${tool} macro)
    string(REPLACE "-" "_" macro ${macro})
    if(TARGET ${tool})
      list(APPEND defs ${macro}_PATH="$<TARGET_FILE:${tool}>")
      list(APPEND deps ${tool})
    endif()
  endforeach()
  set(${defs_var} ${defs} PARENT_SCOPE)
  set(${deps_var} ${deps} PARENT_SCOPE)
endfunction()
