# The software YM3812, and radplay's outputs that use it.
kit_test(opl2_test opl2_test.cpp)
target_link_libraries(opl2_test PRIVATE opl2)

kit_test(opl2_song_test opl2_song_test.cpp)
target_link_libraries(opl2_song_test PRIVATE radplay_lib advert_assets)

kit_test(opl2_paths_test opl2_paths_test.cpp)
target_link_libraries(opl2_paths_test PRIVATE radplay_lib advert_host support_wav sdl_audio)

kit_test(opl_device_test opl_device_test.cpp)
target_link_libraries(opl_device_test PRIVATE platform_pc_core)
