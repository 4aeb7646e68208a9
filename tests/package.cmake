# The Debian package and the site archive (packaging/): made once by a
# fixture, then checked as a user gets them. The manual pages and --help are
# compared on every build, package or not.
add_test(NAME man_pages_list_help_options
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/package_e2e.py man-help
                 ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${CMAKE_SOURCE_DIR}/packaging/man ${KIT_MAN_PAGES})

add_test(NAME package_make
         COMMAND sh -c "'${CMAKE_COMMAND}' --build . --target web_zip && '${CMAKE_CPACK_COMMAND}' -G DEB"
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
# The package holds this build's web site, which the fixture web_site makes.
set_tests_properties(package_make PROPERTIES LABELS e2e FIXTURES_SETUP kit_package
                                             FIXTURES_REQUIRED web_site TIMEOUT 600)

add_test(NAME package_deb_e2e
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/package_e2e.py deb
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(package_deb_e2e PROPERTIES LABELS e2e FIXTURES_REQUIRED kit_package TIMEOUT 600)

add_test(NAME package_web_zip_e2e
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/package_e2e.py web-zip ${KIT_WEB_ZIP}
                 ${KIT_NODE} ${web_tests}
                 -- advert.test.mjs $<TARGET_FILE:advert> $<TARGET_FILE:radplay>
                 -- form.test.mjs $<TARGET_FILE:appform>
                 -- player.test.mjs $<TARGET_FILE:radplay> ${KIT_ASSET_DIR}/song.rad
                 -- maker.test.mjs $<TARGET_FILE:makeadvert> ${CMAKE_BINARY_DIR}/dos/ADVERT.EXE
                    ${CMAKE_SOURCE_DIR}/tests/maker/content ${KIT_ASSET_DIR}/song.rad
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(package_web_zip_e2e PROPERTIES LABELS e2e TIMEOUT 600 COST 120
                                                      FIXTURES_REQUIRED "kit_package;web_npm")
