# radplay's "what is playing" model and its live terminal view.
kit_test(radplay_view_test radplay_now_playing_test.cpp radplay_live_view_test.cpp
         player/module_builder.cpp)
target_link_libraries(radplay_view_test PRIVATE radplay_view advert_assets)

# The live view in a tmux pane, with SDL's dummy audio driver (the script
# fails, naming its package, when tmux is missing).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME radplay_live_view_e2e
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/radplay_live_view_e2e.py
                 $<TARGET_FILE:radplay> ${KIT_ASSET_DIR}/song.rad
                 ${CMAKE_CURRENT_BINARY_DIR}/radplay_live_view)
set_tests_properties(radplay_live_view_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 120)
