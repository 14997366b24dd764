# What `cmake --install` and the Debian package (`cpack -G DEB`) install:
# the program, stripped; its manual page and the Debian changelog, both
# compressed as Debian wants them; the bash completion; README, the
# copyright and the walk-through's example drive under share/doc/vusk.
set(VUSK_PACKAGE_MAINTAINER "Vusk Utility developers <vusk@example.org>"
    CACHE STRING "The Debian package's Maintainer field")

set(MANUAL_GZ ${GENERATED_DIR}/vusk.1.gz)
set(CHANGELOG_GZ ${GENERATED_DIR}/changelog.Debian.gz)
set(COPYRIGHT_FILE ${GENERATED_DIR}/copyright)
# A fixed date keeps the package the same from build to build.
file(WRITE ${GENERATED_DIR}/changelog.Debian
     "vusk (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
     "  * Vusk Utility ${PROJECT_VERSION}.\n\n"
     " -- ${VUSK_PACKAGE_MAINTAINER}  Sun, 20 Dec 2026 12:00:00 +0000\n")
# Debian's machine-readable copyright, around LICENSE's text.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" license_text "${license_text}")
file(WRITE ${COPYRIGHT_FILE}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vusk\n\nFiles: *\nCopyright: 2026 The Vusk Utility developers\n"
     "License: Expat\n ${license_text}")
foreach(pair "${CMAKE_CURRENT_SOURCE_DIR}/doc/vusk.1|${MANUAL_GZ}"
             "${GENERATED_DIR}/changelog.Debian|${CHANGELOG_GZ}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${packed} COMMAND gzip -9nc ${plain} > ${packed} DEPENDS ${plain}
                     COMMENT "Compressing ${plain}")
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${MANUAL_GZ} ${CHANGELOG_GZ})

# Installed stripped even without `cmake --install --strip`: users get the
# program, not its symbol table.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS vusk RUNTIME DESTINATION bin)
install(FILES ${MANUAL_GZ} DESTINATION share/man/man1)
install(FILES completion/vusk.bash DESTINATION share/bash-completion/completions RENAME vusk)
install(FILES README.md ${COPYRIGHT_FILE} ${CHANGELOG_GZ} DESTINATION share/doc/vusk)
install(DIRECTORY examples/ DESTINATION share/doc/vusk/examples)

set(CPACK_PACKAGE_NAME vusk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VUSK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VUSK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up program of the Vusk auto-pilot for the HVQ terminal")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Vusk Utility prepares what one unattended BBS session of the Vusk\n"
       "auto-pilot needs: the settings file HEADER.MAC and the binary macro\n"
       "HEADER.MBC in the macro directory of the HVQ communications terminal,\n"
       "which runs in a PC-98 emulator. It edits the settings on a full-screen\n"
       "editor with the original Japanese texts and rebuilds the board list\n"
       "from a communication log.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vusk)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
include(CPack)
