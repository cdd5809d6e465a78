# Checks that a shipped program holds nothing of the platform's test seam: no symbol of the
# namespace platform::seam, which seam.cpp alone defines. A program that held the seam
# would log every DOS request for the whole run. The program's own request gate must be
# there, so that a program without symbols to read cannot pass the check.
#     cmake -DNM=<nm> -DPROGRAM=<executable> -P no_seam_check.cmake
execute_process(COMMAND ${NM} -C ${PROGRAM}
                RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PROGRAM}: ${errors}")
endif()
string(FIND "${symbols}" "platform::detail::MakeRequest" gate)
if(gate EQUAL -1)
  message(FATAL_ERROR "${PROGRAM}: no symbol of the platform's request gate to check against")
endif()
string(REGEX MATCHALL "[^\n]*platform::seam::[^\n]*" seam "${symbols}")
if(seam)
  string(REPLACE ";" "\n" seam "${seam}")
  message(FATAL_ERROR "${PROGRAM} holds the test seam:\n${seam}")
endif()
