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
  add_dependencies(${name} sample_data)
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
