# The software YM3812 under any register traffic.
#
#   cmake --build build-fuzz --target chip_fuzz
#   mkdir -p build-fuzz/corpus-chip
#   build-fuzz/bin/chip_fuzz -max_total_time=60 build-fuzz/corpus-chip fuzz/corpus/chip
#
# The chip is compiled into the target, instrumented and checked by
# AddressSanitizer and UBSan.
add_executable(chip_fuzz chip_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/opl2/opl2.cpp)
target_compile_options(chip_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
target_link_options(chip_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
