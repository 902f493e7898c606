# libical is the yardstick; the rule corpus is the one the cross-check uses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
target_link_libraries(recurrence_bench PRIVATE PkgConfig::LIBICAL)
target_include_directories(recurrence_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests/core/recurrence")
