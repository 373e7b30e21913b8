# Helpers that keep every module's CMakeLists short and alike.

# bkfr_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of one engine module or game subsystem. Headers are included
# from the project root ("engine/ecs/world.hpp", "src/core/json.hpp").
function(bkfr_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE bkfr_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# bkfr_test(NAME SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...] [SERIAL])
# A GoogleTest executable whose cases are registered with CTest one by one. Every test program
# keeps the Vulkan libraries mapped once loaded (see tests/support/vulkan_resident.cpp).
function(bkfr_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE bkfr_warnings GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE bkfr_vulkan_resident ${CMAKE_DL_LIBS})
  # Tests may read the generated sample data folder: it must exist before they run.
  add_dependencies(${name} sample_data ${ARG_DEPENDS})
  target_compile_definitions(${name} PRIVATE BKFR_SAMPLE_DATA="${BKFR_SAMPLE_DATA_DIR}"
                                             BKFR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # SERIAL: the cases need the display to themselves (keyboard focus, pointer grabs).
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# bkfr_bench(NAME SOURCES ... [LIBS ...])
function(bkfr_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE bkfr_warnings benchmark::benchmark ${ARG_LIBS})
endfunction()

# bkfr_fuzz(NAME SOURCES ... [DEFINES ...] [LIBS system libraries ...] [ARGS libFuzzer arguments ...]
#           [DEPENDS targets ...] [TIMEOUT seconds])
# A libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer, built with clang++
# directly from the listed sources (the main build uses g++, and libFuzzer needs clang's coverage
# in every source it explores), with the DEFINES; a short run with ARGS is the test NAME_smoke.
# Rebuilt when a header beside any of the sources changes; built after the DEPENDS targets (made
# seeds, say). Skipped where clang++ or its fuzzer runtime is missing.
function(bkfr_fuzz name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEFINES;LIBS;ARGS;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT DEFINED CACHE{BKFR_FUZZER_WORKS})
    find_program(BKFR_CLANGXX NAMES clang++ clang++-14)
    set(works FALSE)
    if(BKFR_CLANGXX)
      set(probe ${CMAKE_BINARY_DIR}/fuzzer_probe.cpp)
      file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\n"
           "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
      execute_process(COMMAND ${BKFR_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}
                              -o ${CMAKE_BINARY_DIR}/fuzzer_probe
                      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
      if(probe_result EQUAL 0)
        set(works TRUE)
      endif()
    endif()
    set(BKFR_FUZZER_WORKS ${works} CACHE INTERNAL "clang++ builds libFuzzer targets")
  endif()
  if(NOT BKFR_FUZZER_WORKS)
    add_test(NAME ${name}_smoke COMMAND sh -c "echo 'clang++ with libFuzzer not found: fuzzer not built'; exit 77")
    set_tests_properties(${name}_smoke PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  set(sources "")
  set(headers "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB beside CONFIGURE_DEPENDS ${folder}/*.hpp)
    list(APPEND sources ${source})
    list(APPEND headers ${beside})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(TRANSFORM ARG_LIBS PREPEND -l)
  list(TRANSFORM ARG_DEFINES PREPEND -D)
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name}.fuzzer)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${BKFR_CLANGXX} -std=c++20 -O1 -g -ffp-contract=off -Wall -Wextra -Werror
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${PROJECT_SOURCE_DIR} ${ARG_DEFINES} ${sources} ${ARG_LIBS} -o ${exe}
    DEPENDS ${sources} ${headers}
    COMMENT "Building the fuzzer ${name} with clang++"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
  # Seeds may come from the generated sample data folder.
  add_dependencies(${name} sample_data ${ARG_DEPENDS})
  add_test(NAME ${name}_smoke COMMAND ${exe} ${ARG_ARGS})
  set_tests_properties(${name}_smoke PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
