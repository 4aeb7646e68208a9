# The command lines of the programs and of ./kit: help, version, usage errors
# and their exit codes, as a table (radplay's are in tests/player).
if(KIT_HOST)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME command_lines
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/command_lines.py ${PROJECT_VERSION}
                   kit=${CMAKE_SOURCE_DIR}/kit appform=$<TARGET_FILE:appform>
                   makeadvert=$<TARGET_FILE:makeadvert> makeform=$<TARGET_FILE:makeform>)
  set_tests_properties(command_lines PROPERTIES TIMEOUT 120)
endif()
