# The Debian package, made by `cpack -G DEB` in a build directory: its
# control fields, and the copyright file and changelog that Debian expects in
# /usr/share/doc/zxconv. Included from the top CMakeLists.txt after the
# install rules of the programs and manual pages.
include(GNUInstallDirs)

set(ZXCONV_MAINTAINER "zxconv maintainers <maintainers@users.noreply.c-seed-67983745.example>"
    CACHE STRING "Maintainer named in the Debian package")

# The copyright file, in Debian's machine-readable form, made from LICENSE:
# its copyright line, and its licence text with every line indented by one
# blank and every empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zx_license)
if(NOT zx_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line followed by the licence text")
endif()
set(ZXCONV_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" zx_license_text)
string(REPLACE "\n" "\n " zx_license_text " ${zx_license_text}")
string(REPLACE "\n \n" "\n .\n" ZXCONV_LICENSE_TEXT "${zx_license_text}")
set(zx_doc_dir ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${zx_doc_dir}/copyright @ONLY)

# The changelog's latest entry must be this version's: the package and its
# changelog never disagree.
set(zx_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
file(STRINGS ${zx_changelog} zx_changelog_top LIMIT_COUNT 1)
if(NOT zx_changelog_top MATCHES "^zxconv \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: its first entry is not version ${PROJECT_VERSION}")
endif()
# Compressed at build time (gzip -9n: the same bytes on every build), so that
# the installed file is the one the install log names.
if(ZXCONV_GZIP)
  add_custom_command(
    OUTPUT ${zx_doc_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${zx_changelog} ${zx_doc_dir}/changelog
    COMMAND ${ZXCONV_GZIP} -9 -n -f ${zx_doc_dir}/changelog
    DEPENDS ${zx_changelog}
    COMMENT "Compressing the changelog")
  add_custom_target(changelog ALL DEPENDS ${zx_doc_dir}/changelog.gz)
  set(zx_changelog_installed ${zx_doc_dir}/changelog.gz)
else()
  set(zx_changelog_installed ${zx_changelog})
endif()
install(FILES ${zx_doc_dir}/copyright ${zx_changelog_installed}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME zxconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zxconv")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converters for ZX Spectrum snapshots, tape images and Hobeta files")
# CPack puts the summary first and indents each of these lines by one blank;
# the list lines, with a blank of their own, are shown as they stand.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Three small command-line converters for files of the ZX Spectrum home
computer, for keepers of old tapes, disks and snapshots:
 - magsnap turns a 48K Magic ZX snapshot kept as a Hobeta code file (.$c),
   or each one on an SCL or TRD disk image, into a version-1 Z80 snapshot;
 - qtztap turns an emulator tape file (.qtz) into a TAP tape image;
 - reelcut lists a TAP or TZX tape image, or an SCL or TRD disk image, and
   splits it into Hobeta files, one per header-and-data pair or disk file,
   or puts its files into an SCL or TRD disk image or a TAP tape image.
Each program has its manual page.")
set(CPACK_PACKAGE_CONTACT "${ZXCONV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZXCONV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies come from the libraries the programs really link against;
# without dpkg-shlibdeps (package dpkg-dev) they are listed here as
# dpkg-shlibdeps finds them for a Debian 12 build. qtztap loads libedit only
# when it edits a line at a terminal (dlopen), so no program links it and
# dpkg-shlibdeps cannot see it: it is named here either way.
set(zx_libedit_depends "libedit2 (>= 2.11-20080614-0)")
find_program(ZXCONV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZXCONV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${zx_libedit_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), ${zx_libedit_depends}")
endif()
include(CPack)
