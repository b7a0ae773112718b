# The Debian package (scripts/package): the programs this build makes, their man pages and
# bash completion, the services of a station and of the team server, and what Debian wants
# of every package (copyright, changelog, maintainer scripts). Included after every program's
# folder, so that it takes in whichever of them this build has.
#
# CPack's DEB generator rather than a debian/ folder: the package comes out of the build tree
# the tests already ran on, with the install rules the programs have anyway, instead of a
# second build of everything by dpkg-buildpackage; dpkg-shlibdeps still finds the
# dependencies.
#
# Files that belong to a whole system (/etc, /lib/systemd, sysusers.d) are installed only into
# the package: `cmake --install` to a prefix of one's own leaves them out.

set(corvane_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(corvane_version_short ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

# The programs of this build, in the order the package lists them.
set(corvane_programs)
foreach(program corvane-decoder corvane-decode corvane-server corvane-gen)
  if(TARGET ${program})
    list(APPEND corvane_programs ${program})
  endif()
endforeach()

# The generator (the other programs install themselves).
if(TARGET corvane-gen)
  install(TARGETS corvane-gen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()

# Man pages: a Markdown page each, kept beside the packaging, made into roff by pandoc.
find_program(CORVANE_PANDOC pandoc)
if(CORVANE_PANDOC)
  set(man_pages)
  foreach(program ${corvane_programs})
    set(page_md ${PROJECT_BINARY_DIR}/man/${program}.1.md)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    set(VERSION ${corvane_version_short})
    configure_file(${corvane_pkg}/man/${program}.1.md ${page_md} @ONLY)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CORVANE_PANDOC} --standalone --from markdown --to man ${page_md} --output ${page}
      COMMAND gzip --no-name --best --force ${page}
      DEPENDS ${page_md} ${corvane_pkg}/man/${program}.1.md
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(corvane-man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
else()
  message(STATUS "pandoc not found: no man pages (Debian package pandoc)")
endif()

foreach(program ${corvane_programs})
  install(FILES ${corvane_pkg}/bash-completion/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT docs)
endforeach()

# The station service and its user, settings and TNC.
install(FILES ${corvane_pkg}/systemd/corvane-station.service
        DESTINATION /lib/systemd/system COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${corvane_pkg}/sysusers-corvane.conf DESTINATION /usr/lib/sysusers.d RENAME corvane.conf
        COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${corvane_pkg}/etc/station.conf DESTINATION /etc/corvane COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${corvane_pkg}/etc/corvane-station.default DESTINATION /etc/default RENAME corvane-station
        COMPONENT system EXCLUDE_FROM_ALL)
set(corvane_conffiles "/etc/corvane/station.conf\n/etc/default/corvane-station\n")
if(TARGET corvane-server)
  install(FILES ${corvane_pkg}/systemd/corvane-server.service
          DESTINATION /lib/systemd/system COMPONENT system EXCLUDE_FROM_ALL)
  install(FILES ${corvane_pkg}/etc/corvane-server.default DESTINATION /etc/default RENAME corvane-server
          COMPONENT system EXCLUDE_FROM_ALL)
  install(FILES ${corvane_pkg}/systemd/corvane-server-postgresql.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane/examples COMPONENT system EXCLUDE_FROM_ALL)
  string(APPEND corvane_conffiles "/etc/default/corvane-server\n")
endif()

# Debian's own: the copyright, the changelog (compressed without a time stamp, so that two
# builds give the same bytes), the conffiles and the maintainer scripts.
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${corvane_pkg}/debian/changelog.in ${debian_dir}/changelog @ONLY)
file(WRITE ${debian_dir}/conffiles.new "${corvane_conffiles}")
configure_file(${debian_dir}/conffiles.new ${debian_dir}/conffiles COPYONLY)
add_custom_command(
  OUTPUT ${debian_dir}/changelog.gz
  COMMAND gzip --no-name --best --stdout ${debian_dir}/changelog > ${debian_dir}/changelog.gz
  DEPENDS ${debian_dir}/changelog
  VERBATIM)
add_custom_target(corvane-changelog ALL DEPENDS ${debian_dir}/changelog.gz)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/corvane)
install(FILES ${corvane_pkg}/debian/copyright ${debian_dir}/changelog.gz
        DESTINATION ${doc_dir} COMPONENT system EXCLUDE_FROM_ALL)

# CPack installs what is built; building it is scripts/package's (and the tests') job, which
# builds only once, with all cores, instead of CPack's build of everything on one.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane Telemetry Decoder developers")
set(CPACK_PACKAGE_CONTACT "Corvane Telemetry Decoder developers <corvane-dev@lists.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder, station and team server for Corvane satellite telemetry")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Decodes the housekeeping telemetry of the Corvane satellite from KISS capture
files or live from a TNC such as Dire Wolf: a desktop window (corvane-decoder)
with charts and trends, a command-line decoder (corvane-decode) that also runs
as an unattended station service, recording one capture per day and
forwarding frames to a SiDS server, and the team's telemetry server
(corvane-server) with its dashboard.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Every component, the system files included, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${debian_dir}/conffiles ${corvane_pkg}/debian/postinst ${corvane_pkg}/debian/prerm
    ${corvane_pkg}/debian/postrm)
include(CPack)
