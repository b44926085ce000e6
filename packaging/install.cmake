# cmake --install: the two programs in bin/, the private folder lib/quillvane/ that the programs
# find relative to themselves (app_paths.h), and the desktop integration. scripts/package turns
# the same rules into a .deb.
include(GNUInstallDirs)

# Fixed, not CMAKE_INSTALL_LIBDIR: the programs look for ../lib/quillvane beside their bin/.
set(QUILLVANE_PRIVATE_DIR lib/quillvane)

set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/app.desktop.in ${PKG_OUT}/${QUILLVANE_APP_ID}.desktop @ONLY)
configure_file(packaging/repair-autostart.desktop.in ${PKG_OUT}/${QUILLVANE_APP_ID}.repair.desktop
  @ONLY)
configure_file(packaging/conffiles.in ${PKG_OUT}/conffiles @ONLY)
configure_file(packaging/app.metainfo.xml.in ${PKG_OUT}/${QUILLVANE_APP_ID}.metainfo.xml @ONLY)

# The icons are drawn by the same painter as the window's logo (the assets target).
add_executable(app_icon tools/app_icon/main.cpp)
target_link_libraries(app_icon PRIVATE quillvane_ui)
target_compile_definitions(app_icon PRIVATE QT_NO_CAST_FROM_ASCII)
# Manual pages and the changelog, compressed without a time stamp (reproducible, as Debian asks).
find_program(GZIP gzip REQUIRED)
set(GZIPPED)
foreach(name quillvane.1 quillvane-cli.1 changelog)
  add_custom_command(OUTPUT ${PKG_OUT}/${name}.gz
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/${name} > ${PKG_OUT}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${name})
  list(APPEND GZIPPED ${PKG_OUT}/${name}.gz)
endforeach()
add_custom_target(desktop_files ALL DEPENDS ${GZIPPED})

install(TARGETS quillvane quillvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also loses the compiler's notes, as Debian's own tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program quillvane quillvane-cli)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
# The folder the user fills with the core (and geoip.metadb); its presence marks an install.
install(DIRECTORY DESTINATION ${QUILLVANE_PRIVATE_DIR}/core)
install(FILES packaging/core-README.txt DESTINATION ${QUILLVANE_PRIVATE_DIR}/core
  RENAME README.txt)
install(FILES ${PKG_OUT}/${QUILLVANE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PKG_OUT}/${QUILLVANE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/quillvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${QUILLVANE_APP_ID}.svg)
# assets/ beside the programs (the logo and the window's icons, made by the assets target) goes
# into the private folder, where an installed client looks; its icons also into the icon theme.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/ DESTINATION ${QUILLVANE_PRIVATE_DIR}/assets)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/icons/quillvane-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${QUILLVANE_APP_ID}.png)
endforeach()
install(FILES ${PKG_OUT}/quillvane.1.gz ${PKG_OUT}/quillvane-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Named after the package, not the project (CMAKE_INSTALL_DOCDIR would say "Quillvane").
install(FILES packaging/copyright ${PKG_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillvane)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quillvane)
# XDG autostart is read from $XDG_CONFIG_DIRS (/etc/xdg), whatever the prefix.
install(FILES ${PKG_OUT}/${QUILLVANE_APP_ID}.repair.desktop
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart
  RENAME ${QUILLVANE_APP_ID}-repair.desktop)

# The .deb (scripts/package). Dependencies come from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillvane)
set(CPACK_PACKAGE_VENDOR "Quillvane")
set(CPACK_PACKAGE_CONTACT "Quillvane <support@quillvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Quillvane proxy service")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what the binaries need: every window shows Chinese text (boxes without a CJK font),
# and every panel call is TLS checked against the system's certificates.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gsettings-desktop-schemas, dconf-gsettings-backend | gsettings-backend")
# The package carries no debug information (the build type decides what the binaries hold).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PKG_OUT}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
