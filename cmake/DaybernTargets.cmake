# Helpers that keep the per-folder CMake files one line each.

function(daybern_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(DAYBERN_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Build time: every translation unit reads the same standard, Qt, JSON and
# coroutine headers, so they are parsed once per build into a precompiled
# header. The layers and the tests that share one set of compile definitions
# reuse one such header (the compilers accept extra definitions, never a
# different value for one). A layer's sources are also compiled in batches
# (a unity build) where DAYBERN_UNITY is on.
option(DAYBERN_PCH "Precompile the common Qt and standard headers" ON)
option(DAYBERN_UNITY "Compile each layer's sources in batches" ON)
set(DAYBERN_PCH_HEADERS
    <algorithm> <functional> <map> <memory> <optional> <string> <utility> <variant> <vector>
    <QByteArray> <QDateTime> <QDebug> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant>
    <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(DAYBERN_PCH_WIDGET_HEADERS <QWidget> <QPainter> <QLabel> <QBoxLayout> <QApplication>)
set(DAYBERN_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# The layer whose precompiled header the others of the same kind reuse.
function(daybern_precompile target)
  cmake_parse_arguments(ARG "" "REUSE" "HEADERS" ${ARGN})
  if(NOT DAYBERN_PCH)
    return()
  endif()
  if(ARG_REUSE AND TARGET ${ARG_REUSE})
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
  else()
    target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
  endif()
endfunction()

# daybern_layer(<name> [DEPS <targets>...] [PCH_FROM <layer target>] [WIDGETS] [UNITY])
# One static library per layer of app/, built from every source under app/<name>/.
# Its dependencies are the lower layers it may use; a higher one is not linked,
# so reaching up fails to link (and scripts/check-layers fails on the include).
# UNITY compiles the layer in batches (with DAYBERN_UNITY on): only for layers whose
# files are known to share no file-local names, since a batch is one translation unit.
function(daybern_layer name)
  cmake_parse_arguments(ARG "WIDGETS;UNITY" "PCH_FROM" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  set(target daybern_${name})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
    add_library(${target} STATIC ${sources} ${headers})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    daybern_warnings(${target})
    set(headers ${DAYBERN_PCH_HEADERS})
    if(ARG_WIDGETS)
      list(APPEND headers ${DAYBERN_PCH_WIDGET_HEADERS})
    endif()
    daybern_precompile(${target} REUSE ${ARG_PCH_FROM} HEADERS ${headers})
    if(DAYBERN_UNITY AND ARG_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # In a batch every source is an included file, and GCC then warns about
        # each coroutine frame that holds a type of an anonymous namespace, as
        # it would in a header shared between files. Here it is not shared.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  else()
    # A layer without code yet: keep the name so others can already depend on it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The sanitizer pass looks for memory and undefined-behaviour faults, which do
# not depend on the zone: it runs each program in its first zone only.
option(DAYBERN_EVERY_ZONE "Run each test program in every time zone it lists" ON)
# The sanitizer pass runs each test several times slower, and CI runs eight
# entries at once on two cores.
set(DAYBERN_TEST_TIMEOUT 300 CACHE STRING "Seconds one test entry may take")

# Build time: each test folder's programs are compiled together, in batches,
# as one program per kind (one with a widget application, one without): a
# batch of test files costs about a third of the same files compiled apart,
# which read the same headers and instantiate the same templates each. Every
# ctest entry keeps its own name and runs only its own suites (a gtest filter
# made from the suites its files define), in its own zone, under its own
# application name. A test that needs a program of its own (one that starts a
# helper program, say) is marked ALONE.
option(DAYBERN_TEST_BUNDLES "Compile each test folder's programs as one program" ON)

# The program (bundle or alone) with the main, libraries and precompiled header of its kind.
function(daybern_test_program program gui)
  add_executable(${program})
  set_target_properties(${program} PROPERTIES AUTOMOC ON)
  if(gui)
    target_link_libraries(${program} PRIVATE daybern_gui_test_main)
    daybern_precompile(${program} REUSE daybern_gui_test_pch)
    if(TARGET daybern_gui_tests)
      add_dependencies(daybern_gui_tests ${program})
    endif()
  else()
    target_link_libraries(${program} PRIVATE daybern_test_main)
    daybern_precompile(${program} REUSE daybern_test_pch)
    if(TARGET daybern_unit_tests)
      # The sanitizer pass builds only what its tests run.
      add_dependencies(daybern_unit_tests ${program})
    endif()
  endif()
  target_link_libraries(${program} PRIVATE GTest::gtest GTest::gmock)
  daybern_warnings(${program})
  # A test's moc file is empty (its classes' moc output is included by the
  # test's own source), and loading the precompiled header costs seconds.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp"
                              TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The gtest filter that selects the suites defined in sources (plain, with
# fixture, value-parameterised under any prefix, typed). A suite may belong
# to one test of a bundle only, or two entries would run it.
function(daybern_test_filter out program name)
  set(patterns "")
  foreach(src ${ARGN})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(READ "${src}" text)
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
           found "${text}")
    foreach(match ${found})
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${match}")
      get_property(owner GLOBAL PROPERTY DAYBERN_SUITE_${program}_${suite})
      if(owner AND NOT owner STREQUAL name)
        message(FATAL_ERROR "Test suite ${suite} is defined by both ${owner} and ${name}: rename one")
      endif()
      set_property(GLOBAL PROPERTY DAYBERN_SUITE_${program}_${suite} ${name})
      list(APPEND patterns "${suite}.*" "*/${suite}.*" "${suite}/*")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES patterns)
  if(NOT patterns)
    message(FATAL_ERROR "Test ${name} defines no test suite")
  endif()
  list(JOIN patterns ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# daybern_test(<name> SOURCES <files>... [LIBS <targets>...] [TZS <zones>...]
#              [LABELS <labels>...] [DEFINES <definitions>...] [GUI] [ALONE])
# One test; with TZS, one ctest entry per time zone, so tests that read local
# time are checked where the offset is positive, negative and moving.
# GUI tests get a QApplication (offscreen) and the label "gui"; the others
# get a QCoreApplication and "unit". The sanitizer pass runs both.
# DEFINES go to the whole program (a bundle's too).
function(daybern_test name)
  cmake_parse_arguments(ARG "GUI;ALONE" "" "SOURCES;LIBS;TZS;LABELS;DEFINES" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  if(ARG_GUI)
    list(APPEND ARG_LABELS gui)
  else()
    list(APPEND ARG_LABELS unit)
  endif()
  set(command "")
  if(DAYBERN_TEST_BUNDLES AND NOT ARG_ALONE)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" program "${folder}")
    if(ARG_GUI)
      string(APPEND program "_gui_tests")
    else()
      string(APPEND program "_tests")
    endif()
    if(NOT TARGET ${program})
      daybern_test_program(${program} "${ARG_GUI}")
      if(DAYBERN_UNITY)
        set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          # As for the layers: a batch's files are included files to GCC.
          target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
    endif()
    # A helper source shared by two tests of the folder is compiled once.
    get_target_property(present ${program} SOURCES)
    set(fresh "")
    foreach(src ${ARG_SOURCES})
      if(NOT src IN_LIST present)
        list(APPEND fresh "${src}")
      endif()
    endforeach()
    target_sources(${program} PRIVATE ${fresh})
    daybern_test_filter(filter ${program} ${name} ${ARG_SOURCES})
    set(command ${program} "--gtest_filter=${filter}")
    set(target ${program})
  else()
    daybern_test_program(${name} "${ARG_GUI}")
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    set(command ${name})
    set(target ${name})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
  if(NOT ARG_TZS)
    set(ARG_TZS "Europe/Moscow")
  endif()
  if(NOT DAYBERN_EVERY_ZONE)
    list(GET ARG_TZS 0 ARG_TZS)
  endif()
  foreach(tz ${ARG_TZS})
    string(REPLACE "/" "_" suffix "${tz}")
    add_test(NAME ${name}.${suffix} COMMAND ${command})
    set_tests_properties(${name}.${suffix} PROPERTIES
      ENVIRONMENT "TZ=${tz};LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen;DAYBERN_TEST_NAME=${name}"
      LABELS "${ARG_LABELS}"
      TIMEOUT ${DAYBERN_TEST_TIMEOUT})
  endforeach()
endfunction()
