# md4c is the yardstick of the parse benchmark (Debian's libmd4c-dev); only the benchmark links it.
# Through pkg-config: Debian's CMake package of md4c also demands the separate md4c-html library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
target_link_libraries(markdown_bench PRIVATE PkgConfig::MD4C)
