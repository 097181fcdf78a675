# MIREO_SANITIZE=ON builds everything with AddressSanitizer (leak checks included) and
# UndefinedBehaviorSanitizer, and registers only the test areas listed in
# MIREO_SANITIZE_TEST_AREAS (by default every area: the non-UI suites and the user interface's,
# its Xvfb runs included; an entry may name a folder below an area, e.g. "pages/playback").
# Any undefined behaviour ends the program. Every program of the build carries the runtime
# options (tests/sanitizer/SanitizerDefaults.cpp), so a test run the same way with or without
# CTest; leaks inside third-party libraries are suppressed by tests/lsan.supp and nothing else.
option(MIREO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(MIREO_SANITIZE_TEST_AREAS core store logic adapters platform mp4 pages widgets mainframe vistrel
    updater CACHE STRING "Test folders registered in a sanitizer build")

# MIREO_FUZZ=ON (clang only) is a sanitizer build whose code also carries libFuzzer's coverage
# instrumentation; tests/fuzz then builds each fuzz target a second time as a libFuzzer program,
# fuzz_<name>, from the same sources as its corpus replay (scripts/fuzz.sh builds and runs them).
option(MIREO_FUZZ "Build the fuzz targets as libFuzzer programs (clang; implies MIREO_SANITIZE)" OFF)
if(MIREO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MIREO_FUZZ needs clang: libFuzzer comes with it")
  endif()
  set(MIREO_SANITIZE ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
  list(APPEND MIREO_SANITIZE_TEST_AREAS fuzz)
endif()

if(MIREO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1)
  # Line tables are all the reports need; full debug information would double the build time.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
  add_link_options(-fsanitize=address,undefined)
  add_library(mireo_sanitize_defaults OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizer/SanitizerDefaults.cpp)
  target_compile_definitions(mireo_sanitize_defaults PRIVATE
    MIREO_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:mireo_sanitize_defaults>")
endif()
