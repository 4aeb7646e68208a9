# The browser tests' npm packages (puppeteer-core, from the committed
# lockfile) in DIR, beside this build's copies of the test scripts, and the
# browser they drive. Run by ctest as the web_npm fixture:
#   cmake -DDIR=... -P npm.cmake
# A missing tool fails in one line naming it and its Debian package.
find_program(NPM npm)
if(NOT NPM)
  message(FATAL_ERROR "npm is missing: apt-get install npm")
endif()
if(DEFINED ENV{CHROMIUM})
  set(CHROMIUM $ENV{CHROMIUM})
else()
  set(CHROMIUM /usr/bin/chromium)
endif()
if(NOT EXISTS ${CHROMIUM})
  message(FATAL_ERROR "chromium is missing (${CHROMIUM}): apt-get install chromium")
endif()
# npm ci only when the lockfile changed since the last install.
if(EXISTS ${DIR}/node_modules/.package-lock.json
   AND ${DIR}/node_modules/.package-lock.json IS_NEWER_THAN ${DIR}/package-lock.json)
  return()
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${DIR}
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "npm ci in ${DIR} failed")
endif()
