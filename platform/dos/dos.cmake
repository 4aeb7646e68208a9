# The 16-bit DOS target: the same core sources, compiled by g++ -m16 as
# freestanding real-mode code (386 instructions with operand- and
# address-size prefixes), linked with the DOS platform layer of this folder
# into MZ executables in build/dos/. Nothing of the i386 libgcc or libc is
# linked. Every C++ source goes through dos_cxx.py, which gives the few
# instructions that GNU as would assemble with 16-bit addresses a 32-bit
# address (see there): compiling every core source this way is also the
# build's DOS compile gate.
#
# Included from the top-level CMakeLists.txt, as are the programs' own DOS
# rules (advert/dos, appform/dos, tests/dos): the objects are custom command
# outputs, and Make builds those only for targets of the directory that
# defines them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KIT_DOS_CXX_FLAGS
    -m16 -march=i386 -O2 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
    -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -Wall -Wextra
    -I${CMAKE_SOURCE_DIR} -I${KIT_GENERATED_DIR})
set(KIT_DOS_AS_FLAGS -m16)
if(KIT_WERROR)
  list(APPEND KIT_DOS_CXX_FLAGS -Werror)
  list(APPEND KIT_DOS_AS_FLAGS -Wa,--fatal-warnings)
endif()
set(KIT_DOS_CXX_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos_cxx.py)
set(KIT_DOS_CXX ${Python3_EXECUTABLE} ${KIT_DOS_CXX_SCRIPT} --objdump ${CMAKE_OBJDUMP}
                ${CMAKE_CXX_COMPILER})
set(KIT_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(KIT_DOS_OBJ_DIR ${KIT_DOS_DIR}/obj)
# The DOSBox start of the DOS programs (./kit dos; makeadvert dosbox finds it
# beside ADVERT.EXE, in the build and installed).
configure_file(${CMAKE_CURRENT_LIST_DIR}/dosbox.sh ${KIT_DOS_DIR}/dosbox.sh COPYONLY)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/dosbox.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME}/dos)
set(KIT_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/program.ld)
# Make does not create the folders of a command's outputs.
file(MAKE_DIRECTORY ${KIT_DOS_OBJ_DIR})

# kit_dos_object_path(<out-var> <source>): the DOS object of a source, named
# after its path in the source or build tree.
function(kit_dos_object_path out_var src)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  if(rel MATCHES "^\\.\\.")
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${src})
  endif()
  string(REPLACE "/" "_" obj_name ${rel})
  set(${out_var} ${KIT_DOS_OBJ_DIR}/${obj_name}.o PARENT_SCOPE)
endfunction()

# kit_dos_object(<out-var> <source>): compiles one source (C++ or GNU as)
# for DOS; <out-var> receives the object.
function(kit_dos_object out_var src)
  kit_dos_object_path(obj ${src})
  get_filename_component(name ${obj} NAME_WE)
  if(src MATCHES "\\.S$")
    set(compiler ${CMAKE_CXX_COMPILER})
    set(flags ${KIT_DOS_AS_FLAGS})
  else()
    set(compiler ${KIT_DOS_CXX})
    set(flags ${KIT_DOS_CXX_FLAGS})
  endif()
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${compiler} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPENDS ${src} ${KIT_DOS_CXX_SCRIPT}
    DEPFILE ${obj}.d
    COMMENT "DOS: compiling ${name}"
    VERBATIM)
  set(${out_var} ${obj} PARENT_SCOPE)
endfunction()

# kit_dos_objects(<out-var> <sources...>): kit_dos_object for each source.
function(kit_dos_objects out_var)
  set(objects "")
  foreach(src ${ARGN})
    kit_dos_object(obj ${src})
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# kit_dos_executable(<NAME.EXE> <objects...>): links an MZ executable in
# build/dos/ and adds it to the programs that the build makes.
function(kit_dos_executable exe)
  string(REGEX REPLACE "\\.EXE$" "" stem ${exe})
  set(elf ${KIT_DOS_OBJ_DIR}/${stem}.elf)
  add_custom_command(
    OUTPUT ${KIT_DOS_DIR}/${exe}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments
            -T ${KIT_DOS_LINKER_SCRIPT} -Map=${KIT_DOS_OBJ_DIR}/${stem}.map -o ${elf} ${ARGN}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${KIT_DOS_DIR}/${exe}
    DEPENDS ${ARGN} ${KIT_DOS_LINKER_SCRIPT}
    COMMENT "DOS: linking ${exe}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY KIT_DOS_EXECUTABLES ${KIT_DOS_DIR}/${exe})
endfunction()

# The compile gate: every core library's sources, as part of the normal
# build. KIT_DOS_OBJECTS_<library> holds each library's objects, which the
# programs pick by library.
get_property(kit_core_targets GLOBAL PROPERTY KIT_CORE_TARGETS)
set(kit_dos_core_all "")
foreach(target ${kit_core_targets})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(KIT_DOS_OBJECTS_${target} "")
  foreach(src ${sources})
    if(src MATCHES "\\.(cpp|S)$")
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
      kit_dos_object(obj ${src})
      list(APPEND KIT_DOS_OBJECTS_${target} ${obj})
    endif()
  endforeach()
  list(APPEND kit_dos_core_all ${KIT_DOS_OBJECTS_${target}})
endforeach()
add_custom_target(dos_core ALL DEPENDS ${kit_dos_core_all})
# The core libraries' targets own the generated asset sources.
add_dependencies(dos_core ${kit_core_targets})

# kit_dos_core_objects(<out-var> <core libraries...>): their DOS objects.
function(kit_dos_core_objects out_var)
  set(objects "")
  foreach(target ${ARGN})
    if(NOT DEFINED KIT_DOS_OBJECTS_${target})
      message(FATAL_ERROR "${target} is not a core library (kit_core_library)")
    endif()
    list(APPEND objects ${KIT_DOS_OBJECTS_${target}})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# The platform layer: start-up, call gates and interrupt stubs, the machine
# services, console and text file. The I/O ports and the exit hook are
# separate, since a test build may put its own in their place.
kit_dos_objects(KIT_DOS_PLATFORM ${CMAKE_CURRENT_LIST_DIR}/start.S
                ${CMAKE_CURRENT_LIST_DIR}/machine.cpp ${CMAKE_CURRENT_LIST_DIR}/console.cpp
                ${CMAKE_CURRENT_LIST_DIR}/textfile.cpp)
kit_dos_object(KIT_DOS_PORTS ${CMAKE_CURRENT_LIST_DIR}/port.cpp)
kit_dos_object(KIT_DOS_EXIT_HOOK ${CMAKE_CURRENT_LIST_DIR}/exit_hook.cpp)
