# What `cmake --install` puts under the prefix: the runtime for other games to build on (library,
# headers, CMake package, pkg-config file), the tools, the examples' sources, and the game with
# its data, desktop entry and icon. Every path is relative to the prefix, so an install can be
# moved (the Debian package installs the same tree under /usr).
include(CMakePackageConfigHelpers)

set(QR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qr)
set(QR_INSTALL_GAMESDIR games)  # Debian's place for games; GNUInstallDirs has none
set(QR_INSTALL_GAMEDATADIR ${CMAKE_INSTALL_DATADIR}/games/potemaru)

# A default build installs the static library (qr::qr) and the shared one (qr::qr_shared) beside
# it; -DBUILD_SHARED_LIBS=ON installs only the shared one, as qr::qr.
set(QR_INSTALLED_LIBRARIES qr)
if(TARGET qr_shared)
  list(APPEND QR_INSTALLED_LIBRARIES qr_shared)
endif()
install(TARGETS ${QR_INSTALLED_LIBRARIES} EXPORT qr-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/qr.h include/qr_resource.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The CMake package: qr::qr, its dependencies found again, qr_add_resource, and the version.
install(EXPORT qr-targets NAMESPACE qr:: DESTINATION ${QR_INSTALL_CMAKEDIR})
if(BUILD_SHARED_LIBS)
  set(QR_STATIC_LIBRARY 0)
else()
  set(QR_STATIC_LIBRARY 1)
endif()
configure_package_config_file(cmake/package/qr-config.cmake.in
                              ${PROJECT_BINARY_DIR}/package/qr-config.cmake
                              INSTALL_DESTINATION ${QR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/qr-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/qr-config.cmake
              ${PROJECT_BINARY_DIR}/package/qr-config-version.cmake
              cmake/resources.cmake cmake/embed_resource.cmake
        DESTINATION ${QR_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH QR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QR_PC_TO_PREFIX "${QR_PC_TO_PREFIX}")
if(BUILD_SHARED_LIBS)
  set(QR_PC_REQUIRES_PRIVATE "")
  set(QR_PC_LIBS_PRIVATE "")
else()
  set(QR_PC_REQUIRES_PRIVATE "sdl2 libpng libjpeg x11 freetype2 fontconfig libmpg123 vorbisfile epoxy")
  # The runtime is C++: a C program links its standard library too.
  set(QR_PC_LIBS_PRIVATE "-pthread -lstdc++ -lm")
endif()
configure_file(cmake/package/qr.pc.in ${PROJECT_BINARY_DIR}/package/qr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/qr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qrimg qrsnd qrpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(TARGETS potemaru RUNTIME DESTINATION ${QR_INSTALL_GAMESDIR})
install(DIRECTORY game/pote DESTINATION ${QR_INSTALL_GAMEDATADIR})
install(FILES game/potemaru.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES game/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME potemaru.png)
