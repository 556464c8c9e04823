# Run by CPack after the staging install, before the packages are made: what a prefix install keeps
# under the prefix moves to where Debian has it. PREFIX/etc becomes /etc, and the game and its solver go
# to /usr/games (its assets are found from there as from bin/: ../share/quiver/assets).
file(GLOB _roots LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${_roots})
  if(IS_DIRECTORY "${root}/usr/etc")
    file(RENAME "${root}/usr/etc" "${root}/etc")
  endif()
  foreach(exe quiver quiver-solve)
    if(EXISTS "${root}/usr/bin/${exe}")
      file(MAKE_DIRECTORY "${root}/usr/games")
      file(RENAME "${root}/usr/bin/${exe}" "${root}/usr/games/${exe}")
    endif()
  endforeach()
  file(GLOB _left "${root}/usr/bin/*")
  if(IS_DIRECTORY "${root}/usr/bin" AND NOT _left)
    file(REMOVE_RECURSE "${root}/usr/bin")
  endif()
endforeach()
