# What `make install` puts where, and the Debian package that `make package` builds from it.
include(GNUInstallDirs)

# Debian keeps games apart from other programs: /usr/games (/usr/local/games for a local
# install). The desktop entry and the manual page name the program where it is installed.
set(BREVANOX_GAMES_DIR games CACHE STRING "Where the program is installed, under the prefix")
set(BREVANOX_PROGRAM_PATH ${CMAKE_INSTALL_PREFIX}/${BREVANOX_GAMES_DIR}/brevanox)
# The package's maintainer: make package MAINTAINER="Name <address>" sets it.
set(BREVANOX_MAINTAINER
    "Brevanox maintainers <maintainers@users.noreply.c-seed-abda4aba.example>"
    CACHE STRING "The Debian package's maintainer, as Name <address>")
set(BREVANOX_HOMEPAGE "https://github.com/brevanox/brevanox" CACHE STRING "The game's home page")
# Where the README's pictures are published, for software centres.
set(BREVANOX_SCREENSHOTS_URL "https://raw.githubusercontent.com/brevanox/brevanox/main/docs/images"
    CACHE STRING "The web address of docs/images")
# This release, as the Debian changelog and the AppStream metadata give it.
set(BREVANOX_RELEASE_DATE 2026-12-21)
set(BREVANOX_RELEASE_DATE_RFC2822 "Mon, 21 Dec 2026 00:00:00 +0000")
set(BREVANOX_DEBIAN_REVISION 1)

install(TARGETS brevanox RUNTIME DESTINATION ${BREVANOX_GAMES_DIR})

configure_file(data/brevanox.desktop.in ${CMAKE_BINARY_DIR}/brevanox.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/brevanox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/brevanox.metainfo.xml.in ${CMAKE_BINARY_DIR}/brevanox.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/brevanox.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 64 128 256)
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}/brevanox.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page and the Debian changelog go compressed, as Debian keeps them.
configure_file(data/brevanox.6.in ${CMAKE_BINARY_DIR}/brevanox.6 @ONLY)
configure_file(data/changelog.Debian.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
set(BREVANOX_DOC_FILES)
foreach(file brevanox.6 changelog.Debian)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}.gz
        COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/${file} > ${CMAKE_BINARY_DIR}/${file}.gz
        DEPENDS ${CMAKE_BINARY_DIR}/${file})
    list(APPEND BREVANOX_DOC_FILES ${CMAKE_BINARY_DIR}/${file}.gz)
endforeach()
# The copyright file in Debian's machine-readable form: the game's licence (LICENSE) and the
# font's (beside the font), written as the build is configured.
include(cmake/copyright.cmake)
add_custom_target(brevanox_docs ALL DEPENDS ${BREVANOX_DOC_FILES})
install(FILES ${CMAKE_BINARY_DIR}/brevanox.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# lintian reads its notes on a package only from the system's own place.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brevanox)
endif()
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevanox)
set(CPACK_PACKAGE_VENDOR "the Brevanox developers")
set(CPACK_PACKAGE_CONTACT "${BREVANOX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BREVANOX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling blocks of one to five squares, bombs, weights and water balloons")
set(CPACK_PACKAGE_DESCRIPTION [=[
Blocks of one to five squares (all 29 of them, mirror images counted apart),
bombs, weights and water balloons fall into a walled well; move, turn, flip,
slide and drop them, and every full row is taken out and scored. The bomb
blasts the cells around it, the weight crushes the squares in its columns and
the water balloon bursts into water that can fill a row.

The game speeds up through nine levels, each with its own animated picture
beside the well, and keeps a ten-place hall of fame. It runs in a sharp,
scalable window, or headless from a script.]=])
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BREVANOX_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BREVANOX_HOMEPAGE})
# Depends: from the libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded only when a run is sent to a world hall of fame, so dpkg-shlibdeps does not
# see it: without it the game plays and keeps its runs in the outbox.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4")
# The program goes stripped, its debugging information left out (the build folder keeps it).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
