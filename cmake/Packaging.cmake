# Debian package of the program, built with `cpack` in the build directory.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VENDOR "Dunmere Ivrel")
set(CPACK_PACKAGE_CONTACT "Dunmere Ivrel <dunmere@quillbox.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for 8-bit plain-text files")
set(CPACK_PACKAGE_DESCRIPTION [=[
A small desktop editor for plain-text files in an 8-bit character set, such
as effects files. It opens a file into a single text area, where it can be
read, changed and saved again.]=])
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dunmere Ivrel <dunmere@quillbox.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Library dependencies come from dpkg-shlibdeps. The window asks for Arial, which fontconfig maps
# to Liberation Sans, a font rather than a library, so it is named here. So is Qt's Wayland
# platform, a plugin that Qt loads: without it a desktop with Wayland alone has no platform Qt
# could start, and one with XWayland runs the program through X11.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-wayland")

# What `make install` installs, and the files of the package's own.
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${CMAKE_BINARY_DIR} quillbox ALL /
    ${CMAKE_BINARY_DIR} quillbox debian /)

configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake.in
               ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
