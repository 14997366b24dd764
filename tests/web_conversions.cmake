# The native program's CP932 conversions, every one, for the browser build's
# comparison (tests/web/conversions_test.sh).
add_executable(cp932_conversions tests/web/cp932_conversions.cpp)
target_link_libraries(cp932_conversions PRIVATE vusk_terminal)
