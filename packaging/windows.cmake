# The Windows folder: the program with the Qt libraries, plugins and QML modules it loads (put
# beside it by windeployqt) and the Microsoft C++ run-time, so that it runs where no Qt is
# installed. `cmake --install` makes the folder; `cpack` (the windows package preset) zips it.
install(TARGETS vemradyne RUNTIME DESTINATION .)

# windeployqt lies beside qmake in the Qt kit; it reads the QML imports from the screens' sources.
install(CODE "
  execute_process(
    COMMAND \"$<TARGET_FILE_DIR:Qt6::qmake>/windeployqt.exe\" --no-translations
            --no-compiler-runtime --qmldir \"${PROJECT_SOURCE_DIR}/app\"
            --qmldir \"${PROJECT_SOURCE_DIR}/home\" \"\${CMAKE_INSTALL_PREFIX}/vemradyne.exe\"
    COMMAND_ERROR_IS_FATAL ANY)
")

set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
include(InstallRequiredSystemLibraries)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vemradyne)
set(CPACK_PACKAGE_VENDOR Vemra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
