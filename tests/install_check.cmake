# Installs the build into a fresh PREFIX, as `make install PREFIX=...` does, and checks
# that the programs (tolva and untolva), their manual pages, the README and the packed-file
# layout land under that prefix.
#     cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(installed bin/tolva share/man/man1/tolva.1 bin/untolva share/man/man1/untolva.1
                  share/doc/tolva/packed-file.md share/doc/tolva/README.md)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "not installed: ${PREFIX}/${installed}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
