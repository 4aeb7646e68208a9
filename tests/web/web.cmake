# The web pages in headless Chromium. Everything they need belongs to this
# build tree: the fixture web_site builds the site with Emscripten from this
# build's sources into web-site/site, and web_npm installs the tests' npm
# packages (puppeteer-core, from the committed lockfile) into web-tests,
# beside this build's copies of the test scripts. A missing tool (Emscripten,
# node, npm, Chromium) fails the fixture in one line naming it and its
# package, and the tests that need it do not run.
if(KIT_HOST)
  set(web_build ${KIT_WEB_BUILD})
  set(web_site ${KIT_WEB_SITE})
  set(web_tests ${CMAKE_BINARY_DIR}/web-tests)
  foreach(f harness.mjs advert.test.mjs form.test.mjs player.test.mjs phone.test.mjs
            maker.test.mjs makeform.test.mjs realtime.test.mjs figures.mjs appform_pty.py
            screenshots.mjs)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${f} ${web_tests}/${f} COPYONLY)
  endforeach()
  foreach(f package.json package-lock.json)
    configure_file(${CMAKE_SOURCE_DIR}/${f} ${web_tests}/${f} COPYONLY)
  endforeach()
  find_program(KIT_NODE node)
  if(NOT KIT_NODE)
    set(KIT_NODE node)  # looked up when the tests run; the fixtures name it
  endif()

  add_test(NAME web_site
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DNATIVE=${CMAKE_BINARY_DIR}
                   -DBUILD=${web_build} -P ${CMAKE_CURRENT_LIST_DIR}/site.cmake)
  # Emscripten's build runs a compiler per core.
  set_tests_properties(web_site PROPERTIES FIXTURES_SETUP web_site LABELS e2e TIMEOUT 1800
                                            RESOURCE_GROUPS cpus:${KIT_TEST_SLOTS} COST 200)
  add_test(NAME web_npm COMMAND ${CMAKE_COMMAND} -DDIR=${web_tests} -P
                                ${CMAKE_CURRENT_LIST_DIR}/npm.cmake)
  # npm waits for the network, beside the site's build.
  set_tests_properties(web_npm PROPERTIES FIXTURES_SETUP web_npm LABELS "e2e;waits" TIMEOUT 600)

  add_test(NAME web_advert_e2e
           COMMAND ${KIT_NODE} ${web_tests}/advert.test.mjs ${web_site} $<TARGET_FILE:advert>
                   $<TARGET_FILE:radplay>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_advert_e2e PROPERTIES LABELS e2e TIMEOUT 300
                                                 FIXTURES_REQUIRED "web_site;web_npm")

  add_test(NAME web_form_e2e
           COMMAND ${KIT_NODE} ${web_tests}/form.test.mjs ${web_site} $<TARGET_FILE:appform>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_form_e2e PROPERTIES LABELS "e2e;waits" TIMEOUT 300 COST 75
                                               FIXTURES_REQUIRED "web_site;web_npm")

  # A maker's form (makeform build's web/) against the form engine; its
  # expected file and FORMENG.EXE come with the DOS build.
  if(KIT_DOS)
    add_test(NAME web_makeform_e2e
             COMMAND ${KIT_NODE} ${web_tests}/makeform.test.mjs ${web_site} $<TARGET_FILE:makeform>
                     ${CMAKE_SOURCE_DIR}/tests/form/nova ${CMAKE_BINARY_DIR}/dos
                     $<TARGET_FILE:dos_form_expected>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(web_makeform_e2e PROPERTIES LABELS e2e TIMEOUT 300
                                                     FIXTURES_REQUIRED "web_site;web_npm")
    kit_test_busy(web_makeform_e2e)
  endif()

  add_test(NAME web_player_e2e
           COMMAND ${KIT_NODE} ${web_tests}/player.test.mjs ${web_site} $<TARGET_FILE:radplay>
                   ${KIT_ASSET_DIR}/song.rad
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_player_e2e PROPERTIES LABELS e2e TIMEOUT 300
                                                 FIXTURES_REQUIRED "web_site;web_npm")

  # The advert maker's page against makeadvert, on the tests' second
  # content folder.
  add_test(NAME web_maker_e2e
           COMMAND ${KIT_NODE} ${web_tests}/maker.test.mjs ${web_site}
                   $<TARGET_FILE:makeadvert> ${CMAKE_BINARY_DIR}/dos/ADVERT.EXE
                   ${CMAKE_SOURCE_DIR}/tests/maker/content ${KIT_ASSET_DIR}/song.rad
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_maker_e2e PROPERTIES LABELS e2e TIMEOUT 300
                                                FIXTURES_REQUIRED "web_site;web_npm")

  # The pages on a phone, offline, a new version of the site, and a built
  # advert in the site's place.
  add_test(NAME web_phone_e2e
           COMMAND ${KIT_NODE} ${web_tests}/phone.test.mjs ${web_site}
                   $<TARGET_FILE:makeadvert> ${CMAKE_BINARY_DIR}/dos/ADVERT.EXE
                   ${CMAKE_SOURCE_DIR}/tests/maker/content
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_phone_e2e PROPERTIES LABELS e2e TIMEOUT 300
                                                FIXTURES_REQUIRED "web_site;web_npm")

  # The browser running the pages in virtual time.
  kit_test_busy(web_advert_e2e web_player_e2e web_maker_e2e web_phone_e2e)

  # A minute in real time (the sound card's clock, not virtual time), with
  # the machine to itself: another test running beside it would take the
  # processor it paces on. Only light tests that wait for one person's keys
  # run beside it; the callers' tests (many calls at once), the form's
  # page (a second browser) and the maker's form wait for it. The highest
  # cost starts it as soon as the site is built, while the site's build
  # still holds every processor; later it would wait for all to be free.
  add_test(NAME web_advert_realtime_e2e
           COMMAND ${KIT_NODE} ${web_tests}/realtime.test.mjs ${web_site} 60
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(web_advert_realtime_e2e PROPERTIES LABELS e2e TIMEOUT 180
                                                          RESOURCE_GROUPS cpus:${KIT_TEST_SLOTS}
                                                          COST 1000
                                                          FIXTURES_REQUIRED "web_site;web_npm")
  set_tests_properties(caller_e2e sysop_e2e web_form_e2e PROPERTIES DEPENDS
                                                                web_advert_realtime_e2e)
endif()
