# ADVERT.EXE: the intro's core with the hand-written inner loops of fast.S
# in place of the portable seeding, smoke pass and compositor (fast_hooks.cpp
# defines SeedSmoke, DiffuseSmoke and CompositeFrame over them). The smoke
# field's object stays, with its SeedSmoke made weak.
kit_dos_core_objects(advert_dos_core advert_intro advert_player advert_assets)
kit_dos_object_path(advert_dos_smoke ${CMAKE_SOURCE_DIR}/advert/intro/smoke.cpp)
kit_dos_object_path(advert_dos_smoke_pass ${CMAKE_SOURCE_DIR}/advert/intro/smoke_diffuse.cpp)
kit_dos_object_path(advert_dos_compositor ${CMAKE_SOURCE_DIR}/advert/intro/compositor.cpp)
set(advert_dos_smoke_weak_seed ${KIT_DOS_OBJ_DIR}/advert_intro_smoke.cpp.weak_seed.o)
add_custom_command(
  OUTPUT ${advert_dos_smoke_weak_seed}
  COMMAND ${CMAKE_OBJCOPY} --weaken-symbol=_Z9SeedSmokev ${advert_dos_smoke}
          ${advert_dos_smoke_weak_seed}
  DEPENDS ${advert_dos_smoke}
  COMMENT "DOS: the smoke field's object with SeedSmoke weak"
  VERBATIM)
set(advert_dos_core_fast ${advert_dos_core})
list(REMOVE_ITEM advert_dos_core_fast ${advert_dos_smoke} ${advert_dos_smoke_pass}
     ${advert_dos_compositor})
list(APPEND advert_dos_core_fast ${advert_dos_smoke_weak_seed})
kit_dos_objects(advert_dos_loops ${CMAKE_CURRENT_LIST_DIR}/fast.S ${CMAKE_CURRENT_LIST_DIR}/fast.cpp)
kit_dos_objects(advert_dos_main ${CMAKE_CURRENT_LIST_DIR}/main.cpp
                ${CMAKE_CURRENT_LIST_DIR}/fast_hooks.cpp)
kit_dos_executable(ADVERT.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${advert_dos_main} ${advert_dos_loops} ${advert_dos_core_fast})
install(FILES ${KIT_DOS_DIR}/ADVERT.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME}/dos)
