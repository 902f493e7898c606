# Helpers that keep the per-folder CMake files one line each.

function(daybern_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(DAYBERN_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# daybern_layer(<name> [DEPS <targets>...])
# One static library per layer of app/, built from every source under app/<name>/.
# Its dependencies are the lower layers it may use; a higher one is not linked,
# so reaching up fails to link (and scripts/check-layers fails on the include).
function(daybern_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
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
  else()
    # A layer without code yet: keep the name so others can already depend on it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# daybern_test(<name> SOURCES <files>... [LIBS <targets>...] [TZS <zones>...]
#              [LABELS <labels>...] [GUI])
# One test program; with TZS, one ctest entry per time zone, so tests that
# read local time are checked where the offset is positive, negative and moving.
# GUI tests get a QApplication (offscreen) and the label "gui", which the
# sanitizer run leaves out; the others get a QCoreApplication and "unit".
function(daybern_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;TZS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(ARG_GUI)
    set(main daybern_gui_test_main)
    list(APPEND ARG_LABELS gui)
  else()
    set(main daybern_test_main)
    list(APPEND ARG_LABELS unit)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock)
  daybern_warnings(${name})
  if(NOT ARG_TZS)
    set(ARG_TZS "Europe/Moscow")
  endif()
  foreach(tz ${ARG_TZS})
    string(REPLACE "/" "_" suffix "${tz}")
    add_test(NAME ${name}.${suffix} COMMAND ${name})
    set_tests_properties(${name}.${suffix} PROPERTIES
      ENVIRONMENT "TZ=${tz};LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen"
      LABELS "${ARG_LABELS}"
      TIMEOUT 300)
  endforeach()
endfunction()
