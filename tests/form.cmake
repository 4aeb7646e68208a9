# The application form: the core on the simulated PC, the terminal runtime's
# pieces, and the program in a real terminal (tmux).

kit_test(form_test ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp)
target_link_libraries(form_test PRIVATE appform_core appform_screens platform_sim)

if(KIT_HOST)
  kit_test(form_term_test ${CMAKE_CURRENT_LIST_DIR}/form_term_test.cpp)
  target_link_libraries(form_term_test PRIVATE platform_term)
  kit_test(term_keys_test ${CMAKE_CURRENT_LIST_DIR}/term_keys_test.cpp)
  target_link_libraries(term_keys_test PRIVATE platform_term)

  add_executable(form_e2e_test ${CMAKE_CURRENT_LIST_DIR}/form_e2e_test.cpp)
  target_link_libraries(form_e2e_test PRIVATE GTest::gtest_main appform_screens)
  target_compile_definitions(form_e2e_test PRIVATE APPFORM_PROGRAM="$<TARGET_FILE:appform>")
  add_dependencies(form_e2e_test appform)
  add_test(NAME form_e2e COMMAND form_e2e_test)
  set_tests_properties(form_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 600 COST 35)
endif()

# The full-screen programs (the form, radplay's live view) and the signals of
# a terminal user: stop and continue, quit, terminate, hang up; and radplay
# on a dumb terminal. In tmux panes, under a shell with job control.
if(KIT_HOST)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME terminal_signals_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/terminal_signals_e2e.py
                   $<TARGET_FILE:appform> $<TARGET_FILE:radplay> ${KIT_ASSET_DIR}/song.rad
                   ${CMAKE_CURRENT_BINARY_DIR}/terminal_signals)
  set_tests_properties(terminal_signals_e2e PROPERTIES LABELS e2e TIMEOUT 180)
endif()

# The form for a bulletin board's callers: a real telnet client through
# systemd-socket-activate, doors with door32.sys and DOOR.SYS, and the
# fault table (hang-ups, telnet traffic, pastes, window sizes, spool faults).
if(KIT_HOST)
  add_executable(application_file_reference
                 ${CMAKE_CURRENT_LIST_DIR}/application_file_reference.cpp)
  target_link_libraries(application_file_reference PRIVATE appform_screens)
  add_test(NAME caller_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/caller_e2e.py
                   $<TARGET_FILE:appform> $<TARGET_FILE:application_file_reference>
                   ${CMAKE_CURRENT_BINARY_DIR}/caller_e2e)
  set_tests_properties(caller_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 600 COST 170)
  # What a sysop sets and learns: notify, the call's record, the limits.
  add_test(NAME sysop_e2e
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/sysop_e2e.py
                   $<TARGET_FILE:appform> $<TARGET_FILE:application_file_reference>
                   ${CMAKE_CURRENT_BINARY_DIR}/sysop_e2e)
  set_tests_properties(sysop_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 300 COST 40)
endif()

if(KIT_HOST)
  kit_test(caller_test ${CMAKE_CURRENT_LIST_DIR}/caller_test.cpp)
  target_link_libraries(caller_test PRIVATE appform_callers)
  kit_test(sysop_test ${CMAKE_CURRENT_LIST_DIR}/sysop_test.cpp)
  target_link_libraries(sysop_test PRIVATE appform_callers)
endif()

# The telnet service's systemd units (packaging/systemd).
if(KIT_HOST)
  add_test(NAME systemd_units_verify
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/systemd_units_verify.sh $<TARGET_FILE:appform>
                   ${CMAKE_SOURCE_DIR}/packaging/systemd ${CMAKE_CURRENT_BINARY_DIR}/systemd_units)
endif()

# Form content (makeform's library): the kit's own form as content, a
# maker's form and its switches on the form engine, broken contents.
if(KIT_HOST)
  kit_test(form_content_test ${CMAKE_CURRENT_LIST_DIR}/form_content_test.cpp)
  target_link_libraries(form_content_test PRIVATE content_form appform_engine appform_core
                                                  appform_screens platform_sim)
endif()

