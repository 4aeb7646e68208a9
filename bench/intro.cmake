# One intro frame, its four parts, and the bare serial chain of the smoke pass.
add_executable(intro_bench intro_bench.cpp)
target_link_libraries(intro_bench PRIVATE advert_intro advert_script platform_sim benchmark::benchmark)
