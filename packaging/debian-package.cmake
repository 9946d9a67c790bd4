# The Debian package of the GUI program (scripts/package.sh): the stripped
# `lumra`, its desktop entry, icons, AppStream metainfo, man page, copyright
# and changelog, all naming the maintainer of the top CMakeLists.txt. The devhost, tests and benches have no install rule, so
# they never reach the package.

# Installing (and so packaging) must not build every target first: only
# `lumra` is built for it, and the rest needs test and bench libraries.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# One date for the release in the metainfo, the man page and the changelog;
# SOURCE_DATE_EPOCH (scripts/package.sh sets the last commit's) pins it.
string(TIMESTAMP LUMRA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LUMRA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The Maintainer field of the control file (LUMRA_MAINTAINER: the top
# CMakeLists.txt).
set(CPACK_PACKAGE_CONTACT "${LUMRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMRA_MAINTAINER}")

set(lumra_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(lumra_generated ${PROJECT_BINARY_DIR}/packaging)
configure_file(${lumra_packaging}/com.app.lumra.metainfo.xml.in ${lumra_generated}/com.app.lumra.metainfo.xml @ONLY)
configure_file(${lumra_packaging}/lumra.1.in ${lumra_generated}/lumra.1 @ONLY)
configure_file(${lumra_packaging}/changelog.in ${lumra_generated}/changelog @ONLY)
configure_file(${lumra_packaging}/copyright.in ${lumra_generated}/copyright @ONLY)

# Debian wants man pages and changelogs compressed without a time stamp
# (gzip -n), which file(ARCHIVE_CREATE) cannot promise.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(page IN ITEMS lumra.1 changelog)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${lumra_generated}/${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(FILES ${lumra_generated}/com.app.lumra.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${lumra_generated}/lumra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${lumra_generated}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The version has no Debian revision, so this is a native package, whose
# changelog is changelog.gz (changelog.Debian.gz is for packaged upstreams).
install(FILES ${lumra_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumra)
set(CPACK_PACKAGE_VENDOR "${LUMRA_MAINTAINER_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "code notes in Markdown, with highlighted code")
set(CPACK_PACKAGE_DESCRIPTION "Lumra keeps notes about code: Markdown notes in folders, stored in one
local SQLite file, edited as source and read as a rendered preview with
syntax-highlighted code blocks. Nothing is sent anywhere.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
