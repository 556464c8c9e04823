# What `cmake --install` puts under the prefix: the executables, the assets under share/quiver, the
# desktop entry, icons, AppStream data, manual pages, and the score service's unit and settings.
# Components: "game" (package quiver) and "scores" (package quiver-scores).
include(GNUInstallDirs)

set(QUIVER_APP_ID org.quivergame.Quiver)
set(QUIVER_RELEASE_DATE 2026-12-31)
set(QUIVER_RELEASE_DATE_RFC2822 "Thu, 31 Dec 2026 12:00:00 +0000")
set(QUIVER_MAINTAINER "The Quiver developers <quiver@example.org>")
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS quiver quiver-solve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets DESTINATION ${CMAKE_INSTALL_DATADIR}/quiver COMPONENT game
  PATTERN icons EXCLUDE)
install(FILES ${_pkg}/desktop/${QUIVER_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
configure_file(${_pkg}/desktop/${QUIVER_APP_ID}.metainfo.xml.in ${_gen}/${QUIVER_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_gen}/${QUIVER_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
file(GLOB _icon_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/icons/*x*)
foreach(dir ${_icon_dirs})
  get_filename_component(size ${dir} NAME)
  install(FILES ${dir}/quiver.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME ${QUIVER_APP_ID}.png COMPONENT game)
endforeach()

set(_scores_targets quiver-scores)
if(TARGET quiver-verify)
  list(APPEND _scores_targets quiver-verify)
endif()
install(TARGETS ${_scores_targets} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT scores)
install(FILES ${_pkg}/systemd/quiver-scores.service DESTINATION lib/systemd/system COMPONENT scores)
if(TARGET quiver-verify)
  install(FILES ${_pkg}/systemd/quiver-verify.service DESTINATION lib/systemd/system COMPONENT scores)
endif()
install(FILES ${_pkg}/systemd/quiver-scores.sysusers DESTINATION lib/sysusers.d RENAME quiver-scores.conf
  COMPONENT scores)
# A prefix install keeps them under PREFIX/etc; the package moves them to /etc (QuiverPackage.cmake).
install(FILES ${_pkg}/systemd/scores.env DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/quiver-scores COMPONENT scores)
install(FILES ${_pkg}/debian/scores-lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quiver-scores COMPONENT scores)
# The service's hash key is the game's: the shipped settings, readable by root only.
install(FILES ${CMAKE_SOURCE_DIR}/assets/settings.json DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/quiver-scores
  PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT scores)

# Manual pages: the options and exit statuses come from each program's own --help.
set(_man_outputs)
function(quiver_man target section component)
  set(page ${_gen}/man/${target}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/man
    COMMAND sh ${_pkg}/man/man-from-help.sh $<TARGET_FILE:${target}> ${_pkg}/man/${target}.${section}.in
      ${page} ${PROJECT_VERSION} ${QUIVER_RELEASE_DATE} /usr/share/quiver/assets
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${_pkg}/man/${target}.${section}.in ${_pkg}/man/man-from-help.sh
    COMMENT "Manual page ${target}(${section})" VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  set(_man_outputs ${_man_outputs} ${page}.gz PARENT_SCOPE)
endfunction()
quiver_man(quiver 6 game)
quiver_man(quiver-solve 1 game)
quiver_man(quiver-scores 1 scores)
if(TARGET quiver-verify AND EXISTS ${_pkg}/man/quiver-verify.1.in)
  quiver_man(quiver-verify 1 scores)
endif()

# Each package's copyright and Debian changelog.
foreach(pair "quiver;game" "quiver-scores;scores")
  list(GET pair 0 PACKAGE)
  list(GET pair 1 component)
  configure_file(${_pkg}/debian/changelog.in ${_gen}/${PACKAGE}/changelog @ONLY)
  add_custom_command(OUTPUT ${_gen}/${PACKAGE}/changelog.gz
    COMMAND gzip -9nkf ${_gen}/${PACKAGE}/changelog
    DEPENDS ${_gen}/${PACKAGE}/changelog VERBATIM)
  list(APPEND _man_outputs ${_gen}/${PACKAGE}/changelog.gz)
  install(FILES ${_pkg}/debian/copyright ${_gen}/${PACKAGE}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(quiver_install_files ALL DEPENDS ${_man_outputs})

# The installed tree and the packages, tried as a user would (optimised builds only: the sanitizer
# build checks the same code).
if(NOT QUIVER_SANITIZE AND NOT QUIVER_FUZZ)
  add_test(NAME Install.PrefixInstallWinsLevel1FromItsOwnAssets
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Install.DebianPackagesInstallAndRun
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.PrefixInstallWinsLevel1FromItsOwnAssets Install.DebianPackagesInstallAndRun
    PROPERTIES TIMEOUT 300)
endif()
if(TARGET test_install)
  target_compile_definitions(test_install PRIVATE QUIVER_SOLVE_EXE="$<TARGET_FILE:quiver-solve>"
    QUIVER_SCORES_EXE="$<TARGET_FILE:quiver-scores>" QUIVER_VERSION="${PROJECT_VERSION}")
  add_dependencies(test_install quiver-solve quiver-scores)
endif()
