# The web pages in headless Chromium (puppeteer-core from npm, `npm ci` in
# the source folder). The site is built by Emscripten into build-web/site
# (./kit web or ./kit test build it first).
if(KIT_HOST)
  find_program(KIT_NODE node)

  add_test(NAME web_advert_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/advert.test.mjs ${KIT_WEB_SITE}
                   $<TARGET_FILE:advert> $<TARGET_FILE:radplay>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_advert_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  add_test(NAME web_form_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/form.test.mjs ${KIT_WEB_SITE}
                   $<TARGET_FILE:appform>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_form_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  add_test(NAME web_player_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/player.test.mjs ${KIT_WEB_SITE}
                   $<TARGET_FILE:radplay> ${KIT_ASSET_DIR}/song.rad
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_player_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  # The advert maker's page against makeadvert, on the tests' second
  # content folder.
  add_test(NAME web_maker_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/maker.test.mjs ${KIT_WEB_SITE}
                   $<TARGET_FILE:makeadvert> ${CMAKE_BINARY_DIR}/dos/ADVERT.EXE
                   ${CMAKE_SOURCE_DIR}/tests/maker/content ${KIT_ASSET_DIR}/song.rad
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_maker_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  # The pages on a phone, offline, and a new version of the site.
  add_test(NAME web_phone_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/phone.test.mjs ${KIT_WEB_SITE}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_phone_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  # A minute in real time (the sound card's clock, not virtual time), alone:
  # other tests running beside it would take the processor it paces on.
  add_test(NAME web_advert_realtime_e2e
           COMMAND ${KIT_NODE} ${CMAKE_CURRENT_LIST_DIR}/realtime.test.mjs ${KIT_WEB_SITE} 60
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_advert_realtime_e2e PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL ON)
endif()
