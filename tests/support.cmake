# The hosted helpers: files written whole or not at all, PNG and WAV.
kit_test(support_test
  support/output_file_test.cpp
  support/png_wav_test.cpp)
target_link_libraries(support_test PRIVATE support_png support_wav_read)
