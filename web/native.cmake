# What the web build (web/CMakeLists.txt, a separate Emscripten project)
# takes from this native build: the sources of the libraries it compiles
# once more for WebAssembly, generated ones included, as absolute paths in
# ${CMAKE_BINARY_DIR}/web/sources.cmake (one KIT_SOURCES_<library> list
# each). The web build so follows every change of these libraries.
set(kit_web_libraries advert_intro advert_script advert_player advert_assets appform_core appform_screens
                      appform_engine
                      content_rad platform_pc_core platform_pc_text platform_sim opl2 radplay_lib
                      support_output support_wav)
# The advert maker's library and the content libraries it shares.
list(APPEND kit_web_libraries content_maker content_maker_compile content_sources content_formats)
set(kit_web_sources "")
foreach(library ${kit_web_libraries})
  get_target_property(sources ${library} SOURCES)
  get_target_property(dir ${library} SOURCE_DIR)
  set(absolute "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    if(path MATCHES "\\.cpp$")
      list(APPEND absolute ${path})
    endif()
  endforeach()
  string(APPEND kit_web_sources "set(KIT_SOURCES_${library} \"${absolute}\")\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/web/sources.cmake CONTENT "${kit_web_sources}")
