# Debian packages by CPack (`cpack -G DEB` in a build folder): quiver (the game, its assets and the
# solver) and quiver-scores (the service, its unit, user and settings). Dependencies come from the
# shared libraries the binaries link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quiver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUIVER_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quiver.example.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game scores)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME quiver)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The fonts are the system's.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_GAME_DESCRIPTION "2D physics archery puzzle game
Quiver is a puzzle game for one player: a stick-figure archer shoots arrows,
balloons and bombs that fly under gravity through small physical scenes of
enemies, friendly figures, crates, ropes, chains, blades, doors and portals.
A level is won when every enemy is down with the ammunition given.
.
This package holds the game with its scenes, pictures and sounds, its desktop
entry and icons, and quiver-solve, which searches a level for a winning input.")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME quiver-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SCORES_DESCRIPTION "score service of the Quiver archery game
quiver-scores keeps the leaderboard of the Quiver game, changes player names
and serves the game's mediation configuration over HTTP, with its scores in
SQLite or Redis.
.
This package runs it as a systemd service under a user of its own, with its
settings in /etc/quiver-scores and its data in /var/lib/quiver-scores.")
set(CPACK_DEBIAN_SCORES_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/scores-control/postinst ${CMAKE_BINARY_DIR}/packaging/scores-control/postrm
  ${CMAKE_BINARY_DIR}/packaging/scores-control/conffiles)
foreach(f postinst postrm conffiles)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/scores-${f} ${CMAKE_BINARY_DIR}/packaging/scores-control/${f}
    COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# Debian places: /etc for the service's settings, /usr/games for the game.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/QuiverPackageLayout.cmake)
include(CPack)
