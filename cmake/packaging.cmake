# The Debian package, made by `cpack -G DEB` in the build folder: vrc7opl_VERSION_ARCH.deb,
# installing under /usr what `cmake --install` installs, with the dependencies that
# dpkg-shlibdeps finds in the programs.

set(VRC7OPL_MAINTAINER "vrc7opl developers <vrc7opl@users.noreply.github.com>"
    CACHE STRING "The Debian package's maintainer")

# Debian's own files of a package: the copyright and the changelog, the latter compressed like
# the man pages.
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
                   COMMAND gzip -9n -c ${packaging_dir}/changelog > ${packaging_dir}/changelog.gz
                   DEPENDS ${packaging_dir}/changelog
                   COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${packaging_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VRC7OPL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# CPack indents the lines and marks the empty one as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vrc7opl turns every register write of a Konami VRC7 register dump (the FM
sound of some Famicom cartridges) into writes to a Yamaha OPL2 and plays it
in real time: on an emulated sound card to the audio device or into a WAV
file, to a log, or to a real chip on a card's I/O ports, an OPL2LPT or an
OPL2 Audio Board.

It also plays VGM and VGZ files of the YM2413 or the VRC7.

vrc7opl-render renders a dump or a VGM to a WAV file as fast as the machine
allows; vrc7opl-convert turns a VGM into a register dump or a dump into a
VGM; vrc7opl-compose, the composer, makes a dump from a note list.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
