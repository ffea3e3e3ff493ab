# The Windows folder: the program with the Qt libraries, plugins and QML modules it loads (put
# beside it by windeployqt, or taken from a MinGW kit) and the compiler's C++ run-time, so that it
# runs where no Qt is installed. `cmake --install` makes the folder; `cpack` (the windows package preset, or
# scripts/package.sh windows) zips it.
install(TARGETS vemradyne RUNTIME DESTINATION .)
# What the zip holds that the build makes, named once: scripts/package.sh builds it before CPack.
add_custom_target(package_contents)
add_dependencies(package_contents vemradyne)

if(MINGW)
  # A MinGW kit has no windeployqt: Qt's deployment support copies the QML modules the screens
  # import, then the DLLs that the program, those modules and the plugins need are taken from the
  # kit and from the compiler's run-time, and nothing else.
  set(vem_kit_root "${QT6_INSTALL_PREFIX}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE vem_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE vem_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(vem_libstdcxx_dir "${vem_libstdcxx}" DIRECTORY)
  get_filename_component(vem_winpthread_dir "${vem_winpthread}" DIRECTORY)
  find_program(VEM_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
  install(CODE "
    include(\"${QT_DEPLOY_SUPPORT}\")
    qt_deploy_qml_imports(TARGET vemradyne QML_DIR qml PLUGINS_FOUND qml_plugins)
    # The Controls module names every style as an optional import; the program draws Material
    # (on top of Basic) alone.
    set(plugins)
    foreach(style Fusion Imagine Universal Windows)
      file(REMOVE_RECURSE \"\${CMAKE_INSTALL_PREFIX}/qml/QtQuick/Controls/\${style}\")
    endforeach()
    file(REMOVE_RECURSE \"\${CMAKE_INSTALL_PREFIX}/qml/QtQuick/NativeStyle\")
    foreach(plugin \${qml_plugins})
      if(EXISTS \"\${CMAKE_INSTALL_PREFIX}/\${plugin}\")
        list(APPEND plugins \"\${CMAKE_INSTALL_PREFIX}/\${plugin}\")
      endif()
    endforeach()
    foreach(plugin platforms/qwindows.dll imageformats/qgif.dll imageformats/qico.dll
                   imageformats/qjpeg.dll imageformats/qsvg.dll iconengines/qsvgicon.dll)
      get_filename_component(folder \"\${plugin}\" DIRECTORY)
      file(INSTALL \"${vem_kit_root}/plugins/\${plugin}\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/plugins/\${folder}\")
      list(APPEND plugins \"\${CMAKE_INSTALL_PREFIX}/plugins/\${plugin}\")
    endforeach()
    file(WRITE \"\${CMAKE_INSTALL_PREFIX}/qt.conf\" \"[Paths]\\nPlugins = plugins\\nQmlImports = qml\\n\")
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${VEM_MINGW_OBJDUMP}\")
    file(GLOB kit_dlls \"${vem_kit_root}/bin/*.dll\")
    # On a case-sensitive file system the kit's DLLs, asked for by lower-case names, stay
    # unresolved: they are looked up in its bin folder by name, and their own needs in turn.
    set(found)
    set(asking EXECUTABLES \"\${CMAKE_INSTALL_PREFIX}/vemradyne.exe\" MODULES \${plugins})
    while(asking)
      file(GET_RUNTIME_DEPENDENCIES \${asking}
        DIRECTORIES \"${vem_libstdcxx_dir}\" \"${vem_winpthread_dir}\"
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved
        POST_INCLUDE_REGEXES \"^${vem_libstdcxx_dir}/\" \"^${vem_winpthread_dir}/\"
        POST_EXCLUDE_REGEXES \".*\")
      set(asking)
      foreach(dll \${kit_dlls})
        get_filename_component(dll_name \"\${dll}\" NAME)
        string(TOLOWER \"\${dll_name}\" dll_name)
        if(dll_name IN_LIST unresolved AND NOT dll IN_LIST found)
          list(APPEND found \"\${dll}\")
          list(APPEND asking LIBRARIES \"\${dll}\")
        endif()
      endforeach()
      list(APPEND found \${resolved})
    endwhile()
    list(REMOVE_DUPLICATES found)
    file(INSTALL \${found} DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
  ")
else()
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
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vemradyne)
set(CPACK_PACKAGE_VENDOR Vemra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
