# The software YM3812, and radplay's outputs that use it.
kit_test(opl2_test opl2_test.cpp)
target_link_libraries(opl2_test PRIVATE opl2)

kit_test(opl2_song_test opl2_song_test.cpp)
target_link_libraries(opl2_song_test PRIVATE radplay_lib advert_assets support_wav_read)

kit_test(opl2_paths_test opl2_paths_test.cpp)
target_link_libraries(opl2_paths_test PRIVATE radplay_lib advert_host support_wav_read sdl_audio)

# The chip against renders of the real chip's circuit, sample for sample.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
kit_test(opl2_golden_test opl2_golden_test.cpp)
target_link_libraries(opl2_golden_test PRIVATE opl2 PkgConfig::SNDFILE)
target_compile_definitions(opl2_golden_test
                           PRIVATE OPL2_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/opl2-golden")
kit_test(opl_device_test opl_device_test.cpp)
target_link_libraries(opl_device_test PRIVATE platform_pc_core)
