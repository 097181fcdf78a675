# The build lays out a ready-to-run tree shaped as the client expects its folders:
#   stage/bin (programs, Vistrel, MP4), stage/bin/SDK/<adapter>, stage/Organization,
#   stage/Language, stage/ResourcesWhite, stage/ResourcesBlank, stage/sound.
set(MIREO_STAGE_DIR ${CMAKE_BINARY_DIR}/stage CACHE PATH "Ready-to-run tree")
set(MIREO_STAGE_BIN ${MIREO_STAGE_DIR}/bin)
set(MIREO_STAGE_SDK ${MIREO_STAGE_BIN}/SDK)
file(MAKE_DIRECTORY ${MIREO_STAGE_BIN} ${MIREO_STAGE_SDK} ${MIREO_STAGE_DIR}/Organization
     ${MIREO_STAGE_DIR}/Language ${MIREO_STAGE_DIR}/ResourcesWhite ${MIREO_STAGE_DIR}/ResourcesBlank
     ${MIREO_STAGE_DIR}/sound)

# Targets that write into the stage tree: the target mireo_stage (top-level CMakeLists.txt) builds
# them and what they need, so the client can start without the tests and benchmarks being built.
function(mireo_stage_target target)
  set_property(GLOBAL APPEND PROPERTY MIREO_STAGE_TARGETS ${target})
endfunction()

# A program or library that lives in stage/bin and finds its neighbours through $ORIGIN.
function(mireo_stage_bin target)
  mireo_stage_target(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${MIREO_STAGE_BIN}
    LIBRARY_OUTPUT_DIRECTORY ${MIREO_STAGE_BIN}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A library loaded at run time from stage/bin/SDK/<subdir> (an adapter, a player, or a
# stand-in an adapter links); $ORIGIN lets it find the stand-ins placed beside it.
function(mireo_stage_sdk target subdir)
  mireo_stage_target(${target})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${MIREO_STAGE_SDK}/${subdir}
    RUNTIME_OUTPUT_DIRECTORY ${MIREO_STAGE_SDK}/${subdir}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# Copies a file into the stage tree whenever it changes (relative destination path).
function(mireo_stage_file src dest_rel)
  configure_file(${src} ${MIREO_STAGE_DIR}/${dest_rel} COPYONLY)
endfunction()

# Copies a whole source folder into the stage tree at configure time and on every change.
function(mireo_stage_dir src_dir dest_rel)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS RELATIVE ${src_dir} ${src_dir}/*)
  foreach(_f ${_files})
    configure_file(${src_dir}/${_f} ${MIREO_STAGE_DIR}/${dest_rel}/${_f} COPYONLY)
  endforeach()
endfunction()

# Paths a test or benchmark program reads at run time (tests/support/TestPaths.h) rather than from
# its compile command: a string literal naming this checkout or build folder would make every test
# object miss the compiler cache in another checkout of the same commit. mireo_test_path(KEY value)
# registers one (a generator expression such as $<TARGET_FILE:lib> is allowed); tests/CMakeLists.txt
# writes them all into the one generated source of the mireo_test_paths library, which every test
# program links.
function(mireo_test_path key value)
  get_property(_written GLOBAL PROPERTY MIREO_TEST_PATHS_WRITTEN)
  if(_written)
    message(FATAL_ERROR "mireo_test_path(${key}): the test paths were already written (tests/CMakeLists.txt)")
  endif()
  get_property(_keys GLOBAL PROPERTY MIREO_TEST_PATH_KEYS)
  if(key IN_LIST _keys)
    get_property(_old GLOBAL PROPERTY MIREO_TEST_PATH_${key})
    if(NOT _old STREQUAL value)
      message(FATAL_ERROR "mireo_test_path: ${key} is both ${_old} and ${value}")
    endif()
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY MIREO_TEST_PATH_KEYS ${key})
  set_property(GLOBAL PROPERTY MIREO_TEST_PATH_${key} "${value}")
endfunction()
mireo_test_path(MIREO_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")
mireo_test_path(MIREO_STAGE_DIR "${MIREO_STAGE_DIR}")
mireo_test_path(MIREO_SCREENSHOT_DIR "${CMAKE_BINARY_DIR}/screenshots")

# GoogleTest programs registered case by case, each case a CTest test of its own, so that
# `ctest -j` spreads a long program over the cores. Every other program runs whole as one CTest
# test, which is no slower (one start-up instead of one per case) and also proves that its cases
# pass together in one process. Chosen by timing every program run whole (docs/ARCHITECTURE.md).
# The three long login programs (40 to 80 s whole) would otherwise hold the end of a fresh
# `ctest -j` run; the other two ran slower whole than case by case.
set(MIREO_GTEST_PER_CASE
  login_test_FirstRun login_test_Login login_test_WizardReset
  login_test_DemoStage logic_playback_test_playback_norvsdk)

# One GoogleTest executable; every test runs with Qt's offscreen platform and with the
# stage tree at hand (tests/support/TestPaths.h), each in its own scratch folder under the build tree.
# With IN <program> the sources join that program instead (see mireo_join_test_program), and the
# CTest test <name> runs only their tests. MIREO_GTEST_TARGET is set in the caller's scope to the
# target that compiles them, for the caller's own target_* calls.
function(mireo_add_gtest name)
  _mireo_test_target(${name} ${ARGN})
  set(_work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${_work})
  if(_mireo_joined_source)
    add_test(NAME ${name} COMMAND ${_mireo_target} WORKING_DIRECTORY ${_work})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIREO_TEST_SOURCE=${_mireo_joined_source}")
  elseif(name IN_LIST MIREO_GTEST_PER_CASE)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${_work}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${_work})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set(MIREO_GTEST_TARGET ${_mireo_target} PARENT_SCOPE)
endfunction()

# The target that compiles the sources of the test <name> (arguments as mireo_add_gtest's): with
# IN <program> that program (mireo_join_test_program; _mireo_joined_source then names the files
# for MIREO_TEST_SOURCE), else a program <name> of its own (_mireo_joined_source empty). Sets
# _mireo_target in the caller's scope.
function(_mireo_test_target name)
  cmake_parse_arguments(T "COMPILE_ALONE" "IN" "SOURCES;LIBS;SKINS" ${ARGN})
  if(T_IN AND MIREO_TEST_ONE_PROGRAM AND NOT name IN_LIST MIREO_GTEST_PER_CASE)
    mireo_join_test_program(${T_IN} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
    if(T_COMPILE_ALONE)
      _mireo_compile_alone(${T_IN} ${T_SOURCES})
    endif()
    set(_mireo_target ${T_IN} PARENT_SCOPE)
    set(_mireo_joined_source ${_mireo_joined_source} PARENT_SCOPE)
    return()
  endif()
  if(T_IN)
    list(APPEND T_LIBS mireo_test_source)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads
    mireo_test_paths mireo_exit_watch)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${MIREO_STAGE_BIN};$ORIGIN")
  set(_mireo_target ${name} PARENT_SCOPE)
  set(_mireo_joined_source "" PARENT_SCOPE)
endfunction()

# Adds test sources to the test program <program>, made on first use (GoogleTest, with
# tests/support/OneProgramMain.cpp as its main, compiled in batches by cmake/MireoUnity.cmake).
# Sets _mireo_joined_source in the caller's scope to the .cpp files of SOURCES, comma-separated: a
# CTest test that runs <program> with MIREO_TEST_SOURCE=<those files> runs only their tests, as
# when they were a program of their own. Most of a test source's compile time is the headers it shares with
# the others of its area, and every program is one more link.
function(mireo_join_test_program program)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET ${program})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE GTest::gtest GTest::gmock mireo_test_main Threads::Threads
      mireo_test_paths mireo_exit_watch)
    set_target_properties(${program} PROPERTIES BUILD_RPATH "${MIREO_STAGE_BIN};$ORIGIN")
    mireo_unity_build(${program})
  endif()
  target_sources(${program} PRIVATE ${T_SOURCES})
  if(T_LIBS)
    target_link_libraries(${program} PRIVATE ${T_LIBS})
  endif()
  set(_files)
  foreach(_s ${T_SOURCES})
    if(_s MATCHES "\\.cpp$")
      get_filename_component(_file ${_s} NAME)
      list(APPEND _files ${_file})
    endif()
  endforeach()
  if(NOT _files)
    message(FATAL_ERROR "${program}: no .cpp among the SOURCES to join it")
  endif()
  string(REPLACE ";" "," _files "${_files}")
  set(_mireo_joined_source ${_files} PARENT_SCOPE)
endfunction()

# Keeps these sources of <program> out of its batches (a file-local name that meets another's).
function(_mireo_compile_alone program)
  foreach(_s ${ARGN})
    if(_s MATCHES "\\.cpp$")
      get_filename_component(_a ${_s} ABSOLUTE)
      set_property(TARGET ${program} APPEND PROPERTY MIREO_UNITY_SKIP ${_a})
    endif()
  endforeach()
endfunction()

# One test executable per test_*.cpp file of the calling folder, each the CTest test
# <area>_<file>.
# With ONE_PROGRAM each file joins one executable, <area>_tests (mireo_add_gtest(... IN)), compiled in batches
# (cmake/MireoUnity.cmake; UNITY_SKIP names sources that compile alone): most of a test source's
# compile time is the headers it shares with the others of its area. CTest still runs one test
# per file, as before: <area>_<file> runs <area>_tests with MIREO_TEST_SOURCE=<file>.cpp, which
# runs only the tests defined in that file (tests/support/OneProgramMain.cpp). A file's global
# set-up stays with its own runs through tests/support/TestSource.h; a source whose set-up cannot
# be confined that way (one that replaces the global allocation functions) is named in
# OWN_PROGRAM and stays a program of its own.
# MIREO_TEST_ONE_PROGRAM=OFF builds such areas as one program per file again (to compare).
option(MIREO_TEST_ONE_PROGRAM "Build the test areas that ask for it as one program each" ON)
function(mireo_add_gtests_per_file)
  cmake_parse_arguments(T "ONE_PROGRAM" "" "LIBS;UNITY_SKIP;OWN_PROGRAM" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  get_filename_component(_area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(_t ${T_OWN_PROGRAM})
    get_filename_component(_a ${_t} ABSOLUTE)
    list(REMOVE_ITEM _tests ${_a})
    get_filename_component(_n ${_t} NAME_WE)
    mireo_add_gtest(${_area}_${_n} SOURCES ${_a} LIBS ${T_LIBS} mireo_test_source)
  endforeach()
  set(_join)
  if(T_ONE_PROGRAM)
    set(_join IN ${_area}_tests)
  endif()
  set(_skip)
  foreach(_s ${T_UNITY_SKIP})
    get_filename_component(_a ${_s} ABSOLUTE)
    list(APPEND _skip ${_a})
  endforeach()
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_alone)
    if(_t IN_LIST _skip)
      set(_alone COMPILE_ALONE)
    endif()
    mireo_add_gtest(${_area}_${_n} SOURCES ${_t} LIBS ${T_LIBS} mireo_test_source ${_join} ${_alone})
  endforeach()
endfunction()

# Runs a test command on a virtual X display of its own (cmake/xvfb-run-display.sh): Xvfb picks
# a free display number and reports it, so screenshot tests run side by side. The display's start
# has a time of its own, MIREO_XVFB_START_SECONDS, apart from the test's: the script says when the
# display is ready, and from that line on CTest gives the test its TIMEOUT
# (_mireo_xvfb_test_times), so a display slow to start never reads as a slow test. A display that
# did not start fails the test with "the display did not start", which CTest's line for the test
# names (FAIL_REGULAR_EXPRESSION), apart from a failure or a time-out of the test itself.
set(MIREO_XVFB_START_SECONDS 120)
set(MIREO_XVFB_RUN ${CMAKE_CURRENT_LIST_DIR}/xvfb-run-display.sh --start-within ${MIREO_XVFB_START_SECONDS})

# For each test of the directory labelled "xvfb" (run through MIREO_XVFB_RUN): its TIMEOUT, as
# set by mireo_add_xvfb_gtest or later in the directory, counts from the display's ready line
# (TIMEOUT_AFTER_MATCH); before that line only the display's start runs, bounded by the script
# itself, with a minute to spare for CTest's own bound. Called at the end of the directory.
function(_mireo_xvfb_test_times)
  math(EXPR _before "${MIREO_XVFB_START_SECONDS} + 60")
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_t IN LISTS _tests)
    get_test_property(${_t} LABELS _labels)
    get_test_property(${_t} TIMEOUT _time)
    if(NOT "xvfb" IN_LIST _labels OR NOT _time)
      continue()
    endif()
    get_test_property(${_t} FAIL_REGULAR_EXPRESSION _fail)
    if(NOT _fail)
      set(_fail)
    endif()
    list(APPEND _fail "xvfb-run-display: the display did not start")
    set_tests_properties(${_t} PROPERTIES
      TIMEOUT ${_before}
      TIMEOUT_AFTER_MATCH "${_time};xvfb-run-display: display :[0-9]+ ready"
      FAIL_REGULAR_EXPRESSION "${_fail}")
  endforeach()
endfunction()

# One GoogleTest executable for screenshot tests: it runs as one CTest test on its own virtual
# X display (MIREO_XVFB_RUN, Qt's xcb platform), labelled "xvfb". Screenshots are written below
# build/screenshots (tests/support/TestPaths.h). With SKINS (e.g. SKINS white dark) the program is
# built once and runs once per skin, as the CTest tests <name>_<skin>, each with MIREO_LOOKS_SKIN
# set (tests/support/LooksKit.h) and a scratch folder of its own.
# With IN <program> the sources join that program (mireo_join_test_program; a program of
# screenshot tests only, as they all compile with MIREO_BUILD_SCREENSHOTS) and each run is
# confined to their tests; MIREO_GTEST_TARGET names the target that compiles them.
function(mireo_add_xvfb_gtest name)
  cmake_parse_arguments(T "COMPILE_ALONE" "IN" "SOURCES;LIBS;SKINS;CASES" ${ARGN})
  _mireo_test_target(${name} ${ARGN})
  set(_target ${_mireo_target})
  set(_only)
  if(_mireo_joined_source)
    set(_only "MIREO_TEST_SOURCE=${_mireo_joined_source}")
  endif()
  set(MIREO_GTEST_TARGET ${_target} PARENT_SCOPE)
  # The directory's display tests get their times once the directory has set them all
  # (cmake_language(DEFER) needs CMake 3.19; before it the display's start counts in TIMEOUT).
  get_property(_timed DIRECTORY PROPERTY MIREO_XVFB_TIMES_DEFERRED)
  if(NOT _timed AND NOT CMAKE_VERSION VERSION_LESS 3.19)
    set_property(DIRECTORY PROPERTY MIREO_XVFB_TIMES_DEFERRED ON)
    cmake_language(DEFER CALL _mireo_xvfb_test_times)
  endif()
  # Screenshots go to the build's folder (tests/core/ScreenshotCheck.h).
  target_compile_definitions(${_target} PRIVATE MIREO_BUILD_SCREENSHOTS)
  # The widgets paint without OpenGL. Under the sanitizers Qt's GLX integration stays off: the
  # Mesa driver it loads is unloaded at exit and leaves one block that LeakSanitizer can then
  # no longer attribute to it (an "unknown module"), so no suppression could name it.
  set(_env "QT_QPA_PLATFORM=xcb" ${_only})
  if(MIREO_SANITIZE)
    list(APPEND _env "QT_XCB_GL_INTEGRATION=none")
  endif()
  # SKINS: one run per skin (MIREO_LOOKS_SKIN), named <name>_<skin>. CASES <part>=<filter>...: a
  # long program runs as several CTest tests, <name>_<part>[_<skin>], each with its GoogleTest
  # filter, so that each has the time-out to itself and `ctest -j` spreads them over the cores.
  set(_skins ${T_SKINS})
  if(NOT _skins)
    set(_skins "-")
  endif()
  set(_cases ${T_CASES})
  if(NOT _cases)
    set(_cases "-")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  # Sanitized programs run several times slower; a time-out there says nothing a plain run
  # would not.
  set(_timeout 300)
  if(MIREO_SANITIZE)
    set(_timeout 900)
  endif()
  foreach(_skin ${_skins})
    foreach(_case ${_cases})
      set(_run ${name})
      set(_args)
      if(NOT _case STREQUAL "-")
        string(REGEX REPLACE "=.*" "" _part "${_case}")
        string(REGEX REPLACE "^[^=]*=" "" _filter "${_case}")
        set(_run ${_run}_${_part})
        set(_args "--gtest_filter=${_filter}")
      endif()
      set(_run_env ${_env})
      if(NOT _skin STREQUAL "-")
        set(_run ${_run}_${_skin})
        list(APPEND _run_env "MIREO_LOOKS_SKIN=${_skin}")
      endif()
      set(_work ${CMAKE_CURRENT_BINARY_DIR}/${_run}.work)
      file(MAKE_DIRECTORY ${_work})
      add_test(NAME ${_run} COMMAND ${MIREO_XVFB_RUN} $<TARGET_FILE:${_target}> ${_args} WORKING_DIRECTORY ${_work})
      set_tests_properties(${_run} PROPERTIES
        LABELS xvfb
        ENVIRONMENT "${_run_env}"
        TIMEOUT ${_timeout})
    endforeach()
  endforeach()
endfunction()
