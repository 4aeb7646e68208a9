# APPFORM.EXE: the form's core and screens.
kit_dos_core_objects(appform_dos_core appform_core appform_screens)
kit_dos_object(appform_dos_main ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
kit_dos_executable(APPFORM.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${appform_dos_main} ${appform_dos_core})
install(FILES ${KIT_DOS_DIR}/APPFORM.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME}/dos)
# FORMENG.EXE: the form engine with an empty form block, which makeform
# build fills with a maker's form (and names APPFORM.EXE).
kit_dos_core_objects(appform_engine_dos_core appform_core appform_screens appform_engine)
kit_dos_object(appform_engine_dos_main ${CMAKE_CURRENT_LIST_DIR}/engine_main.cpp)
kit_dos_executable(FORMENG.EXE ${KIT_DOS_PLATFORM} ${KIT_DOS_PORTS} ${KIT_DOS_EXIT_HOOK}
                   ${appform_engine_dos_main} ${appform_engine_dos_core})
install(FILES ${KIT_DOS_DIR}/FORMENG.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME}/dos)
