# The DOS test programs, and the end-to-end tests of the DOS programs in
# DOSBox and of their memory model under Bochs (label e2e). Each takes well
# under two minutes.
set(dos_tests_dir ${CMAKE_CURRENT_LIST_DIR})
kit_dos_object(dos_test_dostest ${dos_tests_dir}/dostest.cpp)
kit_dos_object(dos_test_advtest ${dos_tests_dir}/advtest.cpp)
kit_dos_object(dos_test_fasttest ${dos_tests_dir}/fasttest.cpp)
kit_dos_object(dos_test_dosbench ${dos_tests_dir}/dosbench.cpp)

# The platform layer's smoke test.
kit_dos_executable(DOSTEST.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${dos_test_dostest})
# ADVERT.EXE with its own key at a given loop frame and counters in
# ADVTEST.TXT at the end (its port access and exit hook replace the plain
# ones).
kit_dos_executable(ADVTEST.EXE ${KIT_DOS_PLATFORM} ${dos_test_advtest} ${advert_dos_main}
                   ${advert_dos_loops} ${advert_dos_core_fast})
# The hand-written loops against the portable core, on the target.
kit_dos_executable(FASTTEST.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${dos_test_fasttest} ${advert_dos_loops} ${advert_dos_core})
# The cost of the intro's pieces, in emulator cycles.
kit_dos_executable(DOSBENCH.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${dos_test_dosbench} ${advert_dos_loops} ${advert_dos_core})

# The boot sector of the Bochs smoke test (see boot.S).
add_custom_command(
  OUTPUT ${KIT_DOS_DIR}/BOOT.BIN
  COMMAND ${CMAKE_CXX_COMPILER} -m16 -c ${dos_tests_dir}/boot.S -o ${KIT_DOS_OBJ_DIR}/boot.o
  COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib -Ttext 0x7C00 -e _start --oformat binary
          -o ${KIT_DOS_DIR}/BOOT.BIN ${KIT_DOS_OBJ_DIR}/boot.o
  DEPENDS ${dos_tests_dir}/boot.S
  COMMENT "DOS: assembling the Bochs boot sector"
  VERBATIM)

add_custom_target(dos_boot_sector ALL DEPENDS ${KIT_DOS_DIR}/BOOT.BIN)

# The rewrite rules of dos_cxx.py, case by case.
add_test(NAME dos_cxx_rules COMMAND ${Python3_EXECUTABLE} ${dos_tests_dir}/dos_cxx_test.py
                                    ${KIT_DOS_CXX_SCRIPT})

# The application file that the form makes on the simulated PC from given
# keys: the expected bytes of the DOSBox test.
add_executable(dos_form_expected ${dos_tests_dir}/form_expected.cpp)
target_link_libraries(dos_form_expected PRIVATE appform_engine appform_core appform_screens
                                                platform_sim)

# The trace of the intro's pieces from the portable core: the expected
# output of FASTTEST.EXE HASH.
add_executable(dos_fast_expected ${dos_tests_dir}/fast_expected.cpp)
target_link_libraries(dos_fast_expected PRIVATE advert_intro platform_sim)

set(dos_out ${KIT_DOS_DIR})
add_test(NAME dos_bochs_memory_model
         COMMAND bash ${dos_tests_dir}/bochs_smoke.sh ${dos_out}/BOOT.BIN ${dos_out}/DOSTEST.EXE)
add_test(NAME dos_bochs_fast_loops
         COMMAND bash ${dos_tests_dir}/bochs_smoke.sh ${dos_out}/BOOT.BIN ${dos_out}/FASTTEST.EXE)
add_test(NAME dos_dosbox_fast_loops
         COMMAND bash ${dos_tests_dir}/fasttest_dosbox.sh ${dos_out}/FASTTEST.EXE
                 $<TARGET_FILE:dos_fast_expected>)
add_test(NAME dos_dosbox_kit_advert
         COMMAND bash ${dos_tests_dir}/kit_dosbox.sh ${CMAKE_SOURCE_DIR}/platform/dos/dosbox.sh
                 ${dos_out}/ADVERT.EXE)
add_test(NAME dos_dosbox_platform
         COMMAND bash ${dos_tests_dir}/dostest_dosbox.sh ${dos_out}/DOSTEST.EXE)
add_test(NAME dos_dosbox_advtest
         COMMAND bash ${dos_tests_dir}/advtest_dosbox.sh ${dos_out}/ADVTEST.EXE)
add_test(NAME dos_dosbox_advert
         COMMAND bash ${dos_tests_dir}/advert_dosbox.sh ${dos_out}/ADVERT.EXE
                 ${dos_out}/DOSTEST.EXE ${CMAKE_BINARY_DIR})
add_test(NAME dos_dosbox_appform
         COMMAND bash ${dos_tests_dir}/appform_dosbox.sh ${dos_out}/APPFORM.EXE
                 ${CMAKE_BINARY_DIR})
# The emulators run one at a time (typed keys and screenshots go to a
# window; two at once proved unreliable), about three minutes in all: a
# high cost starts their line first.
set_tests_properties(
  dos_bochs_memory_model dos_bochs_fast_loops dos_dosbox_fast_loops dos_dosbox_kit_advert
  dos_dosbox_platform dos_dosbox_advtest
  dos_dosbox_advert dos_dosbox_appform
  PROPERTIES LABELS e2e TIMEOUT 150 RESOURCE_LOCK dos_emulators COST 100)
add_test(NAME dos_dosbox_advert_then_appform
         COMMAND bash ${dos_tests_dir}/advert_appform_dosbox.sh ${dos_out}/ADVERT.EXE
                 ${dos_out}/APPFORM.EXE)
set_tests_properties(dos_dosbox_advert_then_appform
                     PROPERTIES LABELS e2e TIMEOUT 150 RESOURCE_LOCK dos_emulators COST 100)
# makeform's APPFORM.EXE: the kit's own form and a maker's (tests/form/nova).
if(KIT_HOST)
  add_test(NAME dos_dosbox_makeform
           COMMAND bash ${dos_tests_dir}/makeform_dosbox.sh $<TARGET_FILE:makeform>
                   ${CMAKE_SOURCE_DIR}/tests/form/nova ${dos_out}
                   $<TARGET_FILE:dos_form_expected>)
  set_tests_properties(dos_dosbox_makeform
                       PROPERTIES LABELS e2e TIMEOUT 150 RESOURCE_LOCK dos_emulators COST 100)
  # makeform end to end: init, check and build (the kit's own form and the
  # maker's), the maker's form over telnet and as a door, a broken content.
  add_test(NAME makeform_e2e
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/makeform_e2e.py
                   $<TARGET_FILE:makeform> $<TARGET_FILE:appform>
                   $<TARGET_FILE:dos_form_expected> ${CMAKE_SOURCE_DIR}/tests/form/nova ${dos_out}
                   ${CMAKE_BINARY_DIR}/tests/makeform_e2e)
  # It waits for the browser's minute in real time (tests/web/web.cmake).
  set_tests_properties(makeform_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 300
                                               DEPENDS web_advert_realtime_e2e)
endif()
# 2,098 frames of about 600,000 emulated cycles each, which DOSBox's
# cycles=max runs as fast as the host's load allows; Bochs runs the same
# loops flat out.
set_tests_properties(dos_dosbox_fast_loops PROPERTIES TIMEOUT 420)
kit_test_busy(dos_dosbox_fast_loops dos_bochs_fast_loops)

# The advert maker (makeadvert, content/): init, check and build end to end with
# a table of broken content; and the ADVERT.EXE it makes of the test content
# folder in DOSBox against its headless preview.
if(KIT_HOST)
  set(maker_tests_dir ${CMAKE_SOURCE_DIR}/tests/maker)
  # The sizes that README.md and NOTES.md give, against the built files.
  add_test(NAME doc_figures
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/doc_figures.py
                   ${CMAKE_SOURCE_DIR} ${dos_out}/ADVERT.EXE)
  add_test(NAME makeadvert_e2e
           COMMAND Python3::Interpreter ${maker_tests_dir}/makeadvert_e2e.py
                   $<TARGET_FILE:makeadvert> ${dos_out}/ADVERT.EXE ${maker_tests_dir}/content
                   ${CMAKE_BINARY_DIR}/tests/makeadvert_e2e)
  set_tests_properties(makeadvert_e2e PROPERTIES LABELS e2e TIMEOUT 120)
  # The end screen as ANSI art (advert --ansi, ADVERT.ANS, end.ans) against
  # an ANSI interpretation of the test's own.
  add_test(NAME makeadvert_ansi_e2e
           COMMAND Python3::Interpreter ${maker_tests_dir}/ansi_e2e.py $<TARGET_FILE:advert>
                   $<TARGET_FILE:makeadvert> ${dos_out}/ADVERT.EXE ${maker_tests_dir}/content
                   ${CMAKE_BINARY_DIR}/tests/makeadvert_ansi_e2e)
  set_tests_properties(makeadvert_ansi_e2e PROPERTIES LABELS e2e TIMEOUT 120)
  add_test(NAME makeadvert_out_e2e
           COMMAND Python3::Interpreter ${maker_tests_dir}/makeadvert_out_e2e.py
                   $<TARGET_FILE:makeadvert> ${dos_out}/ADVERT.EXE ${maker_tests_dir}/content
                   ${CMAKE_BINARY_DIR}/tests/makeadvert_out_e2e)
  set_tests_properties(makeadvert_out_e2e PROPERTIES LABELS e2e TIMEOUT 600)
  # Hundreds of builds, many under strace.
  kit_test_busy(makeadvert_out_e2e)
  add_test(NAME dos_dosbox_makeadvert
           COMMAND bash ${maker_tests_dir}/maker_dosbox.sh $<TARGET_FILE:makeadvert>
                   ${dos_out}/ADVERT.EXE ${dos_out}/DOSTEST.EXE ${maker_tests_dir}/content)
  set_tests_properties(dos_dosbox_makeadvert PROPERTIES LABELS e2e TIMEOUT 150
                                                        RESOURCE_LOCK dos_emulators COST 100)
  # An artist's content: own font from a PNG grid, own smoke colours, a logo
  # drawn at square pixels, SAUCE credits and a title; then the same folder's
  # ADVERT.EXE in DOSBox against its preview, glyphs beyond the kit's 77
  # included.
  add_test(NAME makeadvert_artist_e2e
           COMMAND Python3::Interpreter ${maker_tests_dir}/artist_e2e.py $<TARGET_FILE:makeadvert>
                   ${dos_out}/ADVERT.EXE ${maker_tests_dir}/artist
                   ${CMAKE_BINARY_DIR}/tests/makeadvert_artist_e2e)
  set_tests_properties(makeadvert_artist_e2e PROPERTIES LABELS e2e TIMEOUT 120)
  add_test(NAME dos_dosbox_makeadvert_artist
           COMMAND bash ${maker_tests_dir}/maker_dosbox.sh $<TARGET_FILE:makeadvert>
                   ${dos_out}/ADVERT.EXE ${dos_out}/DOSTEST.EXE ${maker_tests_dir}/artist)
  set_tests_properties(dos_dosbox_makeadvert_artist PROPERTIES LABELS e2e TIMEOUT 150
                                                               RESOURCE_LOCK dos_emulators COST 100)
  # makeadvert dosbox OUT: a made ADVERT.EXE with the kit's DOSBox configuration.
  add_test(NAME dos_dosbox_makeadvert_command
           COMMAND bash ${maker_tests_dir}/dosbox_command.sh $<TARGET_FILE:makeadvert>
                   ${dos_out}/ADVERT.EXE ${maker_tests_dir}/content)
  set_tests_properties(dos_dosbox_makeadvert_command PROPERTIES LABELS e2e TIMEOUT 150
                                                                RESOURCE_LOCK dos_emulators COST 100)
endif()
