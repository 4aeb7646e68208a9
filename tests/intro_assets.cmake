# advert's built-in assets against the intro's limits, and the asset
# compiler's refusal of sources that break them.
kit_test(intro_assets_test intro_assets_test.cpp)
target_link_libraries(intro_assets_test PRIVATE advert_assets content_sources)
target_compile_definitions(intro_assets_test
                           PRIVATE INTRO_ASSETS_DIR="${CMAKE_SOURCE_DIR}/advert/assets")

# The advert maker's library (makeadvert, content/): the built-in block and the
# patching of a program.
kit_test(maker_test maker_test.cpp)
target_link_libraries(maker_test PRIVATE content_maker advert_assets support_png)
target_compile_definitions(maker_test PRIVATE ASSETS_DIR="${CMAKE_SOURCE_DIR}/advert/assets")

# The maker's PNG reader: every colour type and bit depth (the files are made
# with zlib here; the reader itself uses none).
find_package(ZLIB REQUIRED)
kit_test(png_reader_test png_reader_test.cpp)
target_link_libraries(png_reader_test PRIVATE content_maker_compile ZLIB::ZLIB)
# The end screen's ANSI art codec (content/formats/ansi_art.h).
kit_test(ansi_art_test ansi_art_test.cpp)
target_link_libraries(ansi_art_test PRIVATE content_formats advert_assets)
