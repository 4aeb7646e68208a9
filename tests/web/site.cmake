# The web site of this build, for the browser tests: Emscripten compiles the
# sources (and the generated ones) of the native build NATIVE into BUILD,
# the site in BUILD/site. Run by ctest as the web_site fixture:
#   cmake -DSOURCE=... -DNATIVE=... -DBUILD=... -P site.cmake
# A missing tool fails in one line naming it and its Debian package.
find_program(EMCMAKE emcmake)
if(NOT EMCMAKE)
  message(FATAL_ERROR "emcmake (Emscripten) is missing: apt-get install emscripten")
endif()
find_program(NODE node)
if(NOT NODE)
  message(FATAL_ERROR "node is missing: apt-get install nodejs")
endif()
# emcc runs its JavaScript tools with Node, which finds Debian's acorn only
# through NODE_PATH.
set(ENV{NODE_PATH} /usr/share/nodejs)
execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE}/web -B ${BUILD} -G Ninja
                        -DKIT_NATIVE_BUILD=${NATIVE}
                OUTPUT_QUIET RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configuring the web site in ${BUILD} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "building the web site in ${BUILD} failed")
endif()
