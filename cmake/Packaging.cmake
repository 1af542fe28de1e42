# Installation as a desktop application (`cmake --install`) and a Debian package (`cpack -G DEB`):
# the program, its desktop entry, its icons in the hicolor theme and its AppStream metainfo.
include(GNUInstallDirs)

set(VELMAR_APP_ID "com.velmar.app")
# The date of the release named by the project version, as the metainfo records it.
set(VELMAR_RELEASE_DATE "2026-12-17")

install(TARGETS velmar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VELMAR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${PROJECT_SOURCE_DIR}/packaging/${VELMAR_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMAR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMAR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# One icon per hicolor size, each under the application id.
set(VELMAR_ICON_SOURCES
  16 png/16x16.png
  24 png/24x24.png
  32 32x32.png
  48 png/48x48.png
  64 png/64x64.png
  128 128x128.png
  256 128x128@2x.png)
while(VELMAR_ICON_SOURCES)
  list(POP_FRONT VELMAR_ICON_SOURCES size file)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VELMAR_APP_ID}.png)
endwhile()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmar)
set(CPACK_PACKAGE_VENDOR Velmar)
set(CPACK_PACKAGE_CONTACT "Velmar <support@velmar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop application for the Velmar dashboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmar desktop opens the hosted Velmar dashboard in a window of its own and keeps its\n"
    "cookies and storage between runs.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmar <support@velmar.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmar.example/")
# The shared libraries the program links come from dpkg-shlibdeps; the engine's web processes
# and their sandbox helpers are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0, bubblewrap, xdg-dbus-proxy")
include(CPack)
