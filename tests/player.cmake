# The module player: OPL2 interface, loader, sequencer, channel engine, tick
# source, the module check and radplay's playing loop.
kit_test(player_test
  player/module_builder.cpp
  player/opl_loader_test.cpp
  player/channel_test.cpp
  player/sequencer_test.cpp
  player/tick_source_test.cpp
  player/rad_check_test.cpp
  player/radplay_test.cpp)
target_link_libraries(player_test PRIVATE radplay_lib advert_assets content_sources)
target_compile_definitions(player_test
                           PRIVATE SONG_SOURCE="${CMAKE_SOURCE_DIR}/advert/assets/song.txt")

add_test(NAME radplay_cli
  COMMAND ${CMAKE_COMMAND} -DRADPLAY=$<TARGET_FILE:radplay>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/radplay_cli -DSOURCE=${CMAKE_SOURCE_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/player/radplay_cli.cmake)

# The built-in song's register log for one pass against its golden log.
kit_test(golden_log_test player/golden_log_test.cpp)
target_link_libraries(golden_log_test PRIVATE radplay_lib advert_assets)
target_compile_definitions(golden_log_test
                           PRIVATE GOLDEN_LOG="${CMAKE_CURRENT_SOURCE_DIR}/player/builtin_song.log")

# radplay's output files on every kind of failure.
kit_test(radplay_outputs_test player/radplay_outputs_test.cpp)
target_link_libraries(radplay_outputs_test PRIVATE advert_assets)
target_compile_definitions(radplay_outputs_test PRIVATE RADPLAY="$<TARGET_FILE:radplay>")
add_dependencies(radplay_outputs_test radplay)
