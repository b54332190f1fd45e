# The Debian package, made by `cpack -G DEB` from the install above (prefix /usr).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <quorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dictation for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install prefix is the real one while installing, so the launcher entry names
# /usr/bin/quorvane.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# Small and quick: stripped, no debug symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1) # the first package of this version: VERSION-1
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.example.org/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries as dpkg-shlibdeps finds them; then what the program loads or starts by name:
# Qt's platform plugins (xcb, wayland), PocketSphinx and its English model (loaded when the
# built-in recognizer first runs), libcrypto (loaded to verify a download), libsoxr (loaded
# to convert a rate) and espeak-ng for the local models' self-test.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libpocketsphinx3, pocketsphinx-en-us, libssl3, libsoxr0, espeak-ng")
# WebP and TIFF screenshots; Qt on Wayland, the clipboard there (wl-copy, wl-paste) and
# the keys on wlroots compositors (wtype).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-wayland, wl-clipboard, wtype")
# The settings programs the permission rows open, the first one found.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-control-center | systemsettings | pavucontrol")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
