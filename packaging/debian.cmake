# The board's Debian package, made by CPack (cpack -G DEB in the build folder): the program, its
# kiosk launcher and its check command in /usr/bin, the systemd unit that starts the launcher, the
# man pages, the copyright and the changelog. The maintainer scripts make the kiosk's user and enable the unit.
set(package_name vemradyne)
set(package_release 1)
set(package_maintainer "Vemradyne developers <vemradyne@vemra.invalid>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs the package installs, named once: scripts/package.sh builds package_contents, so
# that a program added here is built before CPack looks for it.
set(package_programs vemradyne vemradyne_check)
install(TARGETS ${package_programs} RUNTIME DESTINATION bin)
install(PROGRAMS vemradyne-kiosk DESTINATION bin)
install(FILES vemradyne.service DESTINATION /lib/systemd/system)
install(FILES debian/copyright DESTINATION share/doc/${package_name})
install(FILES debian/lintian-overrides DESTINATION share/lintian/overrides RENAME ${package_name})

# Debian wants the man pages and the changelog compressed, with no time stamp inside.
function(compress_for_debian source result)
  cmake_path(GET source FILENAME name)
  set(target ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${target} COMMAND gzip -9n -c ${source} > ${target} DEPENDS ${source})
  set(${result} ${target} PARENT_SCOPE)
endfunction()

set(man_pages)
foreach(page vemradyne.1 vemradyne-kiosk.1 vemradyne-check.1)
  compress_for_debian(${CMAKE_CURRENT_SOURCE_DIR}/man/${page} man_page)
  list(APPEND man_pages ${man_page})
endforeach()
set(CHANGELOG_VERSION ${PROJECT_VERSION}-${package_release})
set(CHANGELOG_MAINTAINER ${package_maintainer})
configure_file(debian/changelog.in changelog.Debian @ONLY)
compress_for_debian(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian changelog)
add_custom_target(package_documents ALL DEPENDS ${man_pages} ${changelog})
add_custom_target(package_contents)
add_dependencies(package_contents ${package_programs} package_documents)
install(FILES ${man_pages} DESTINATION share/man/man1)
install(FILES ${changelog} DESTINATION share/doc/${package_name})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen front end of a signal generator")
# Debian shows the long description as written: lines of less than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Shows a library of waveform files as illustrated cards on the board's display"
  "and sends the tapped card's waveform to the signal generator over the local"
  "network. An upload page on port 8080 adds waveform files to the library."
  "The kiosk launcher starts it full screen (eglfs, or linuxfb without a GPU) as"
  "the unprivileged user vemradyne, and systemd starts it again whenever it ends.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${package_maintainer})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${package_release})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries the program links come from dpkg-shlibdeps. What Qt loads at run time is named
# here: the display platforms (eglfs is in libqt6opengl6), the picture formats (svg) and the QML
# modules that the screens import.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack names the processor it runs on; a cross build for the board names the board's.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  adduser
  libqt6opengl6 libqt6svg6
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-controls qml6-module-qtquick-templates
)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
