# RAD files: any bytes through the module check, and the accepted ones
# played for 2,000 ticks.
#
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKIT_FUZZ=ON \
#     -DKIT_DOS=OFF -DKIT_HOST=OFF -DKIT_BENCH=OFF
#   cmake --build build-fuzz --target rad_fuzz
#   mkdir -p build-fuzz/corpus
#   build-fuzz/bin/rad_fuzz -max_len=65537 -len_control=0 -max_total_time=60 build-fuzz/corpus \
#     fuzz/corpus/rad
#
# The first directory collects what the run finds; fuzz/corpus/rad holds the
# seeds and is only read. -max_len lets inputs reach the largest module and
# one byte past it (libFuzzer tries at most 4,096 bytes by default);
# -len_control=0 tries every length from the start instead of growing the
# cap only while short inputs stop finding new paths.
#
# The player's sources are compiled into the target itself, so that they are
# instrumented for coverage and checked by AddressSanitizer and UBSan.
# The sources are taken from the player's and the checker's own targets.
get_target_property(player_sources advert_player SOURCES)
list(TRANSFORM player_sources PREPEND ${CMAKE_SOURCE_DIR}/advert/player/)
get_target_property(check_sources content_rad SOURCES)
list(TRANSFORM check_sources PREPEND ${CMAKE_SOURCE_DIR}/content/)
add_executable(rad_fuzz rad_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/null/null_platform.cpp ${player_sources} ${check_sources})
target_compile_options(rad_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
target_link_options(rad_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
