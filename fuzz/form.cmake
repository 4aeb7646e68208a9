# The form's fields: any terminal input (or a board caller's, through
# telnet) through the key decoder into the field editor, one field after
# another.
#
#   cmake --build build-fuzz --target form_fuzz
#   mkdir -p build-fuzz/corpus-form
#   build-fuzz/bin/form_fuzz -max_total_time=60 build-fuzz/corpus-form fuzz/corpus/form
#
# The decoder and the editor are compiled into the target, instrumented and
# checked by AddressSanitizer and UBSan.
add_executable(form_fuzz
  form_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/appform/field_editor.cpp
  ${CMAKE_SOURCE_DIR}/platform/term/keys.cpp
  ${CMAKE_SOURCE_DIR}/appform/callers/telnet.cpp
  ${CMAKE_SOURCE_DIR}/platform/pc/cp437.cpp)
target_compile_options(form_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
target_link_options(form_fuzz PRIVATE ${KIT_FUZZ_FLAGS})
