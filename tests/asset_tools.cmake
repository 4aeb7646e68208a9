# The asset tools' output files when a write fails.
kit_test(asset_tools_outputs_test asset_tools_outputs_test.cpp)
target_compile_definitions(
  asset_tools_outputs_test
  PRIVATE FONTGEN="$<TARGET_FILE:fontgen>" TEXTSCREEN="$<TARGET_FILE:textscreen>"
          INTRO_ASSETC="$<TARGET_FILE:intro_assetc>"
          ADVERT_CONTENT="$<TARGET_FILE:advert_content>" RADSONG="$<TARGET_FILE:radsong>"
          ASSETS_DIR="${CMAKE_SOURCE_DIR}/advert/assets" CONSOLE_FONTS="${KIT_CONSOLE_FONTS}"
          PREVIEW_FONT="${KIT_PREVIEW_FONT}")
add_dependencies(asset_tools_outputs_test fontgen textscreen intro_assetc advert_content radsong)
