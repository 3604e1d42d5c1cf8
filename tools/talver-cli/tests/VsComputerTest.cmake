# `play --vs-computer`: a match against the computer stopped in turn 3 leaves a match file that a
# second run continues to the end of the match, both devices agreeing and the file accepted.
# Called by ctest with -DCLI=<talver-cli> -DWORK_DIR=<scratch folder>.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/saved")

function(play expected_word)
  execute_process(COMMAND "${CLI}" play ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "talver-cli play ${ARGN} failed (${rc}):\n${out}\n${err}")
  endif()
  string(FIND "${out}" "vs-computer ${expected_word} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "talver-cli play ${ARGN} did not end as '${expected_word}':\n${out}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

play(stopped --vs-computer 3 --side germany --seed 5 --data-dir "${WORK_DIR}/first"
     --stop-turn 3)
string(REGEX MATCH "file=([^ ]+)" _ "${last_out}")
set(file "${CMAKE_MATCH_1}")
get_filename_component(name "${file}" NAME)
if(NOT name MATCHES "^[0-9]+1\\.db$")
  message(FATAL_ERROR "the match file of the Wehrmacht's host is not named so: ${name}")
endif()
file(COPY "${file}" DESTINATION "${WORK_DIR}/saved")
play(ended --vs-computer 2 --seed 6 --data-dir "${WORK_DIR}/second"
     --continue "${WORK_DIR}/saved/${name}")
string(FIND "${last_out}" "continued" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the second run did not continue the saved match:\n${last_out}")
endif()
