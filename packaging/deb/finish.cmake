# Runs in the Debian package's staging folder after the install and before the .deb is
# made: compresses the manual pages and adds the copyright and the changelog that every
# Debian package carries in its documentation folder. gzip -n leaves out the name and
# time, so that the same tree gives the same package.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_TOLVA_DOCDIR}")

function(compress path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${path}: ${result}")
  endif()
endfunction()

file(GLOB pages "${root}/${CPACK_TOLVA_MANDIR}/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages staged under ${root}/${CPACK_TOLVA_MANDIR}/man1")
endif()
foreach(page ${pages})
  compress("${page}")
endforeach()

file(COPY "${CPACK_TOLVA_COPYRIGHT}" DESTINATION "${docdir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_TOLVA_CHANGELOG}" DESTINATION "${docdir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${docdir}/changelog")
