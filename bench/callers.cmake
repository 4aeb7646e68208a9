# appform's telnet service under load: 50 callers at once, then 200 that
# hang up (a benchmark run by ctest -L bench; it reports, never times). It
# waits for the browser's minute in real time, whose processors its bursts
# of keys would take.
if(KIT_HOST)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME callers_load_bench
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/callers_load.py
                   $<TARGET_FILE:appform> $<TARGET_FILE:application_file_reference>
                   ${CMAKE_CURRENT_BINARY_DIR}/callers_load)
  set_tests_properties(callers_load_bench PROPERTIES LABELS "bench;waits" TIMEOUT 900
                                                    DEPENDS web_advert_realtime_e2e)
endif()

# What a caller costs by terminal type: the same session as a classic BBS
# client and as an xterm, bytes and CPU time, the xterm at most twice the
# classic client.
if(KIT_HOST)
  add_test(NAME caller_cost_bench
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/caller_cost.py
                   $<TARGET_FILE:appform> ${CMAKE_CURRENT_BINARY_DIR}/caller_cost)
  set_tests_properties(caller_cost_bench PROPERTIES LABELS "bench;waits" TIMEOUT 300)
endif()
