# The Linux runtimes: the SDL backend's own logic as unit tests, advert's
# capture, and the programs end to end.
if(KIT_HOST)
  kit_test(host_test host_test.cpp)
  target_link_libraries(host_test PRIVATE platform_sdl)

  # Capture: frame count, delays and WAV length for a given length.
  kit_test(record_test record_test.cpp)
  target_link_libraries(record_test PRIVATE advert_host radplay_lib advert_assets support_wav_read)

  # advert in a window under Xvfb, with SDL's disk audio driver. The
  # scripts fail, naming the tool and its package, when Xvfb, xdotool or
  # ImageMagick's import is missing.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME advert_window_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/host_window_e2e.py
                   $<TARGET_FILE:advert> ${KIT_ASSET_DIR}/endscreen.bin
                   ${CMAKE_CURRENT_BINARY_DIR}/advert_window_e2e)
  set_tests_properties(advert_window_e2e PROPERTIES LABELS e2e TIMEOUT 180)
  # Full screen with no window manager, and the window's own keys.
  add_test(NAME window_fullscreen_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/window_fullscreen_e2e.py
                   $<TARGET_FILE:advert> ${CMAKE_CURRENT_BINARY_DIR}/window_fullscreen_e2e)
  set_tests_properties(window_fullscreen_e2e PROPERTIES LABELS e2e TIMEOUT 180)
  # Real key presses in the window reach a program with the PC's scan codes.
  add_executable(window_keys_probe window_keys_probe.cpp)
  target_link_libraries(window_keys_probe PRIVATE platform_sdl platform_pc_core platform_pc_files)
  add_test(NAME window_keys_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/window_keys_e2e.py
                   $<TARGET_FILE:window_keys_probe> ${CMAKE_CURRENT_BINARY_DIR}/window_keys_e2e)
  set_tests_properties(window_keys_e2e PROPERTIES LABELS e2e TIMEOUT 120)

  # radplay's default output through SDL's disk audio driver.
  add_test(NAME radplay_speakers_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/host_radplay_speakers.py
                   $<TARGET_FILE:radplay> ${CMAKE_CURRENT_BINARY_DIR}/radplay_speakers)
  set_tests_properties(radplay_speakers_e2e PROPERTIES LABELS e2e TIMEOUT 90)
endif()

# advert's command line, messages and exit codes, and its output files on
# every kind of failure.
if(KIT_HOST)
  kit_test(advert_cli_test advert_cli_test.cpp)
  target_compile_definitions(advert_cli_test PRIVATE ADVERT="$<TARGET_FILE:advert>")
  add_dependencies(advert_cli_test advert)
endif()

# One-line messages of the programs and tools: names with control bytes,
# empty option values, and the refusals before a run.
if(KIT_HOST)
  kit_test(messages_test messages_test.cpp)
  target_link_libraries(messages_test PRIVATE support_report)
  target_compile_definitions(
    messages_test PRIVATE ADVERT="$<TARGET_FILE:advert>" RADPLAY="$<TARGET_FILE:radplay>"
                          RADSONG="$<TARGET_FILE:radsong>" FONTGEN="$<TARGET_FILE:fontgen>"
                          TEXTSCREEN="$<TARGET_FILE:textscreen>"
                          MAKEADVERT="$<TARGET_FILE:makeadvert>")
  add_dependencies(messages_test advert radplay radsong fontgen textscreen makeadvert)
endif()
