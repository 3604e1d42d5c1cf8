# The commands that do not play start without loading any of Qt's libraries; `play` loads them.
# Called by ctest with -DCLI=<talver-cli> -DWORK_DIR=<scratch folder>. The dynamic loader lists
# every library it loads (LD_DEBUG=libs) on standard error.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ENV{LD_DEBUG} libs)

function(loads_qt expected)
  execute_process(COMMAND "${CLI}" ${ARGN} OUTPUT_QUIET ERROR_VARIABLE err)
  string(FIND "${err}" "libQt6" at)
  if(expected AND at EQUAL -1)
    message(FATAL_ERROR "talver-cli ${ARGN} did not load Qt")
  elseif(NOT expected AND NOT at EQUAL -1)
    message(FATAL_ERROR "talver-cli ${ARGN} loaded Qt")
  endif()
endfunction()

set(db "${WORK_DIR}/data/demo.db")
loads_qt(FALSE help)
loads_qt(FALSE new-db --data-dir "${WORK_DIR}/data" --name demo --host-name host)
loads_qt(FALSE dump-db "${db}")
loads_qt(FALSE summary-db "${db}")
loads_qt(TRUE play --role nobody)  # refused, but by talver-cli-play, which links Qt
