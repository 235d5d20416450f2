# `cpack -G DEB` in the build folder makes qr_<version>_<arch>.deb: the runtime, its headers, the
# CMake and pkg-config files, the tools and the game, installed under /usr.
set(CPACK_PACKAGE_NAME qr)
set(CPACK_PACKAGE_VENDOR "the qr developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D game runtime library, its tools, and the game Potemaru")
set(CPACK_PACKAGE_DESCRIPTION "A runtime for 2D games ported from Windows: window, graphics, text, sound, input, files and archives through a handle-based call interface; static and shared library, headers, CMake package and pkg-config file, the tools qrimg, qrsnd and qrpack, example sources, and the game Potemaru.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "qr developers <qr@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# What the game and the tools load at run time (Debian 12 names), and the font they draw with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libx11-6, libpng16-16, libjpeg62-turbo, libfreetype6, libfontconfig1, libmpg123-0, libvorbisfile3, libepoxy0, fonts-ipafont-gothic")
# What building a game against the static library needs besides a compiler, and the OpenGL
# driver the GL device draws with (without one the runtime draws on the CPU).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "g++, cmake, pkg-config, libsdl2-dev, libx11-dev, libpng-dev, libjpeg62-turbo-dev, libfreetype-dev, libfontconfig-dev, libmpg123-dev, libvorbis-dev, libepoxy-dev, libegl1, libegl-mesa0, libgl1-mesa-dri")
include(CPack)
