# The keystroke run types through QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(notes_bench PRIVATE Qt6::Test)
