# zlib and libspng for the site, the PNG reader's libraries as in the native
# build: compiled here from Debian's source packages (bookworm's, the
# release the kit builds on; Debian keeps no WebAssembly builds of them). debian-sources.sh fetches the
# packages, checked by apt, into KIT_DEBIAN_SOURCES once; each build folder
# unpacks them with dpkg-source (Debian's patches applied) under
# debian-sources/. Their licences go with the site in licences.txt.
set(default_cache ${CMAKE_BINARY_DIR}/debian-sources)
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(default_cache $ENV{XDG_CACHE_HOME}/trb-kit/debian-sources)
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(default_cache $ENV{HOME}/.cache/trb-kit/debian-sources)
endif()
set(KIT_DEBIAN_SOURCES ${default_cache}
    CACHE PATH "folder that keeps the Debian source packages the site compiles")
foreach(tool apt-get dpkg-source)
  find_program(KIT_${tool} ${tool})
  if(NOT KIT_${tool})
    message(FATAL_ERROR "${tool} is missing: apt-get install dpkg-dev")
  endif()
endforeach()
execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/debian-sources.sh ${KIT_DEBIAN_SOURCES}
                        libspng zlib
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "fetching Debian's sources of libspng and zlib into ${KIT_DEBIAN_SOURCES} "
                      "failed")
endif()

# Unpacks the newest .dsc of PACKAGE in the cache into
# debian-sources/PACKAGE, again only when it is another one; the folder in
# VARIABLE, Debian's version of the package in VARIABLE_version.
function(kit_debian_source package variable)
  file(GLOB dscs ${KIT_DEBIAN_SOURCES}/${package}_*.dsc)
  list(SORT dscs COMPARE NATURAL)
  list(GET dscs -1 dsc)
  set(tree ${CMAKE_BINARY_DIR}/debian-sources/${package})
  set(unpacked "")
  if(EXISTS ${tree}.dsc)
    file(READ ${tree}.dsc unpacked)
  endif()
  if(NOT unpacked STREQUAL dsc OR NOT EXISTS ${tree})
    file(REMOVE_RECURSE ${tree} ${tree}.dsc)
    # dpkg-source puts the package's tarballs beside the tree.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debian-sources)
    execute_process(COMMAND ${KIT_dpkg-source} -x ${dsc} ${tree} RESULT_VARIABLE code
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "unpacking ${dsc} failed:\n${out}")
    endif()
    file(WRITE ${tree}.dsc ${dsc})
  endif()
  set(${variable} ${tree} PARENT_SCOPE)
  string(REGEX REPLACE ".*/${package}_(.*)\\.dsc$" "\\1" version ${dsc})
  set(${variable}_version ${version} PARENT_SCOPE)
endfunction()
kit_debian_source(zlib zlib)
kit_debian_source(libspng spng)

# zlib's inflate and deflate (libspng writes PNGs too), without its gz*
# file functions.
add_library(web_zlib STATIC)
foreach(f adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  target_sources(web_zlib PRIVATE ${zlib}/${f}.c)
endforeach()
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib})

# libspng on that zlib, static; its SIMD filters are for x86 and ARM only
# (they are also the only code in spng.c derived from libpng, under
# libpng's licence, so the site carries none of it).
add_library(web_spng STATIC ${spng}/spng/spng.c)
target_compile_definitions(web_spng PUBLIC SPNG_STATIC PRIVATE SPNG_DISABLE_OPT=1)
target_include_directories(web_spng SYSTEM PUBLIC ${spng}/spng)
target_link_libraries(web_spng PUBLIC web_zlib)

# The maker's program carries both; zlib's licence asks for nothing in a
# program, libspng's (BSD 2-Clause) for its notice beside the program.
file(READ ${spng}/LICENSE spng_licence)
file(READ ${zlib}/LICENSE zlib_licence)
file(CONFIGURE OUTPUT ${site}/licences.txt @ONLY CONTENT "\
The advert maker's program (maker.wasm) contains these libraries, compiled
from Debian's source packages.

libspng (Debian's libspng @spng_version@), BSD 2-Clause License:

@spng_licence@
zlib (Debian's zlib @zlib_version@), zlib License:

@zlib_licence@")
