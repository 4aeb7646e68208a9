# The module player's tick cost: the built-in song, and the worst tick.
add_executable(player_bench player/player_bench.cpp ${CMAKE_SOURCE_DIR}/platform/null/null_platform.cpp)
target_link_libraries(player_bench PRIVATE advert_player advert_assets benchmark::benchmark)
