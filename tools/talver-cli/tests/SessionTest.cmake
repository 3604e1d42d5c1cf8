# Plays a short script on talver-cli session and checks both devices' dumps; then a malformed
# script, which must end the run with the line number. Called by ctest with -DCLI=<talver-cli>
# -DWORK_DIR=<scratch folder>.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/CliTestHelpers.cmake")

function(session script expect_ok)
  file(WRITE "${WORK_DIR}/script.jsonl" "${script}")
  run(${expect_ok} session --data-dir "${WORK_DIR}/pair" --seed 7 --script "${WORK_DIR}/script.jsonl")
  # The odds lines of a prepared battle apart; `out` keeps the dumps.
  string(REGEX MATCHALL "odds [^\n]*" odds "${out}")
  string(REGEX REPLACE "odds [^\n]*\n" "" out "${out}")
  set(odds "${odds}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()


# The Red Army moves piece 101 from 47 to 31 along the road, then passes.
session([=[
{"on":"rkka","tap":"token","id":101}
{"on":"rkka","tap":"hex","hex":31}
{"advance_ms":2000}
{"on":"germany","press":"btnPass"}
{"on":"rkka","press":"btnPass"}
{"advance_ms":100}
{"dump":true}
]=] TRUE)
string(JSON hostHash GET "${out}" host db_hash)
string(JSON clientHash GET "${out}" client db_hash)
expect("db_hash agrees" "${hostHash}" "${clientHash}")
string(JSON side GET "${out}" host side)
expect("host side" "${side}" "RKKA")
string(JSON active GET "${out}" client state ActiveSide)
expect("active side after the pass" "${active}" 2)
string(JSON position GET "${out}" client tokens 0 position)
string(JSON id GET "${out}" client tokens 0 id)
expect("first piece" "${id}" 101)
expect("piece 101 on the client's database" "${position}" 31)
string(JSON hex GET "${out}" host tokens 0 hex)
expect("piece 101 under its picture" "${hex}" 31)
string(JSON pass GET "${out}" host screen btnPass)
expect("pass button of the waiting side" "${pass}" OFF)

# A line that is not JSON, and one with an unknown action, end the run with their number.
session("{\"dump\":true}\n{not json}\n" FALSE)
string(FIND "${err}" "line 2" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no line number in: ${err}")
endif()
session("{\"on\":\"host\",\"fly\":1}\n" FALSE)
string(FIND "${err}" "line 1" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no line number in: ${err}")
endif()

# A battle with fixed dice: both devices resolve it alike and print the same report but for
# the greeting.
session([=[
{"on":"rkka","tap":"token","id":200}
{"on":"rkka","answer":"yes"}
{"advance_ms":1100}
{"on":"germany","press":"btnReady"}
{"advance_ms":100}
{"on":"rkka","dice":[6,6,6,6,6,6]}
{"on":"rkka","press":"btnGo"}
{"advance_ms":20000}
{"dump":true}
]=] TRUE)
# The odds are shown once the attack is chosen: piece 101 (6) against 200 (6) in the snow, on a town.
expect("odds of the chosen attack" "${odds}"
       "odds kind=ground agg=6 def=6 ratio=1 column=0 support_agg=0 support_def=0 terrain=-1 weather=-1 applied=-2 artillery=0 air_battle=0 bombing=0 dice=6 holds=6 loss=0 retreat=0 loss_retreat=0 destroyed=0 attacker_loss=0")
string(JSON hostHash GET "${out}" host db_hash)
string(JSON clientHash GET "${out}" client db_hash)
expect("db_hash agrees after the battle" "${hostHash}" "${clientHash}")
string(JSON phase GET "${out}" host state Phase)
expect("back to movement" "${phase}" 0)
string(JSON attacked GET "${out}" client tokens 0 was_attack)
expect("the attacker is marked" "${attacked}" 1)
string(JSON hostLines GET "${out}" host report lines)
string(JSON clientLines GET "${out}" client report lines)
string(JSON count LENGTH "${out}" host report lines)
if(count LESS 2)
  message(FATAL_ERROR "the report has no result lines: ${hostLines}")
endif()
string(JSON hostFirst GET "${out}" host report lines 0)
string(JSON clientFirst GET "${out}" client report lines 0)
expect("host greeting" "${hostFirst}" "Товарищ командующий!\nРезультат боя:\n\n")
expect("client greeting" "${clientFirst}" "Мой генерал!\nРезультат боя:\n\n")
string(JSON hostRest REMOVE "${hostLines}" 0)
string(JSON clientRest REMOVE "${clientLines}" 0)
expect("the rest of the report" "${hostRest}" "${clientRest}")

# A saved match that is not one this program writes ends the session with an error, before the
# script runs; so does one that is not a database at all, and another file through a link
# named as a saved match. A refused file leaves nothing of it in the data folder.
file(WRITE "${WORK_DIR}/script.jsonl" "{\"dump\":true}\n")
file(WRITE "${WORK_DIR}/202304050903070.db" "")
file(WRITE "${WORK_DIR}/202304050903071.db" "This is not a database, only some text.\n")
file(MAKE_DIRECTORY "${WORK_DIR}/link")
file(CREATE_LINK /etc/passwd "${WORK_DIR}/link/202304050903070.db" SYMBOLIC)
foreach(given 202304050903070.db 202304050903071.db link/202304050903070.db)
  run(FALSE session --data-dir "${WORK_DIR}/refused" --continue "${WORK_DIR}/${given}"
      --script "${WORK_DIR}/script.jsonl")
  if(NOT err MATCHES "сохранённая партия отклонена: .*.db" OR out MATCHES "db_hash")
    message(FATAL_ERROR "session --continue of a refused file ${given}: '${err}' '${out}'")
  endif()
  file(GLOB_RECURSE left RELATIVE "${WORK_DIR}/refused" "${WORK_DIR}/refused/*.db*")
  if(left)
    message(FATAL_ERROR "session --continue of a refused file ${given} left ${left}")
  endif()
endforeach()

# Numbers out of their range are refused by line number, however large (4294967397 is piece
# 101 plus 2^32, and must not wrap to it).
set(out_of_range
    "{\"on\":\"rkka\",\"tap\":\"token\",\"id\":4294967397}|поле id, целым от 0 до 999"
    "{\"on\":\"rkka\",\"tap\":\"token\",\"id\":18446744073709551615}|поле id"
    "{\"on\":\"rkka\",\"tap\":\"token\",\"id\":-1}|поле id"
    "{\"on\":\"rkka\",\"tap\":\"hex\",\"hex\":372}|поле hex, целым от 0 до 371"
    "{\"on\":\"rkka\",\"tap\":\"hex\",\"hex\":4294967327}|поле hex"
    "{\"on\":\"rkka\",\"drag\":251,\"to\":-4294967296}|и to, целым от 0 до 371"
    "{\"on\":\"rkka\",\"drag\":4294967547,\"to\":5}|нужны поля drag"
    "{\"on\":\"rkka\",\"chip\":8}|индекс, целым от 0 до 7"
    "{\"on\":\"rkka\",\"dice\":[1,2,3,4,5,4294967297]}|кость должна быть целым от 1 до 6"
    "{\"advance_ms\":4294967296}|advance_ms должно быть целым от 0 до 3600000"
    "{\"advance_ms\":-1}|advance_ms")
foreach(entry IN LISTS out_of_range)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} line)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 expected)
  session("{\"advance_ms\":1}\n${line}\n" FALSE)
  string(FIND "${err}" "line 2: " at)
  string(FIND "${err}" "${expected}" said)
  if(at EQUAL -1 OR said EQUAL -1)
    message(FATAL_ERROR "${line}: expected line 2 and '${expected}', got: ${err}")
  endif()
endforeach()

# A named pipe or a folder given as the saved match is refused at once, before it is copied.
file(MAKE_DIRECTORY "${WORK_DIR}/odd")
execute_process(COMMAND mkfifo "${WORK_DIR}/odd/202304050903070.db")
file(MAKE_DIRECTORY "${WORK_DIR}/odd/202304050903071.db")
foreach(stem 202304050903070 202304050903071)
  execute_process(COMMAND "${CLI}" session --data-dir "${WORK_DIR}/odd/pair" --continue
                          "${WORK_DIR}/odd/${stem}.db" --script "${WORK_DIR}/script.jsonl"
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 20)
  if(rc EQUAL 0 OR NOT err MATCHES "${stem}.db» не является обычным файлом")
    message(FATAL_ERROR "session --continue of ${stem}: (${rc}) '${err}'")
  endif()
endforeach()

# A name that the session does not know is shown escaped and cut, and so is the line it came
# on: a forged log line, a raw escape character or a huge line give one short error line.
string(ASCII 27 esc)
string(REPEAT "Щ" 300000 long)
set(echoed
    "{\"on\":\"rkka\",\"press\":\"btnX\\u001bc\\nsession: line 9: forged\"}|btnX\\x1Bc\\nsession"
    "{\"on\":\"\\u001bZred\\u0007\",\"press\":\"btnPass\"}|устройство \"\\x1BZred\\x07"
    "{\"on\":\"rkka\",\"press\":\"${long}\"}|ЩЩЩ…"
    "{\"on\":\"rkka\",\"press\":\"${esc}\"}|not JSON: {\"on\":\"rkka\",\"press\":\"\\x1B\"}"
    "{\"on\":\"rkka\",\"press\":\"btnPass\"} ${long}|not JSON: ")
foreach(entry IN LISTS echoed)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} line)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 expected)
  session("{\"advance_ms\":1}\n${line}\n" FALSE)
  string(LENGTH "${err}" length)
  string(FIND "${err}" "${expected}" said)
  string(FIND "${err}" "${esc}" raw)
  string(REGEX MATCHALL "\n" breaks "${err}")
  list(LENGTH breaks lines)
  if(said EQUAL -1 OR NOT raw EQUAL -1 OR NOT lines EQUAL 1 OR length GREATER 2000)
    string(SUBSTRING "${err}" 0 400 start)
    message(FATAL_ERROR "expected one short line with '${expected}' (${length} bytes, ${lines} "
                        "lines): ${start}")
  endif()
endforeach()

# A date that is no day of the calendar, or outside the years 2000 to 2099, starts no match;
# the session says why.
file(WRITE "${WORK_DIR}/script.jsonl" "{\"dump\":true}\n")
foreach(entry "31.02.2023 10:00:00|такого дня нет в календаре"
              "01.01.0001 00:00:00|год должен быть от 2000 до 2099")
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} date)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 reason)
  run(FALSE session --data-dir "${WORK_DIR}/dated" --date "${date}" --script "${WORK_DIR}/script.jsonl")
  string(FIND "${err}" "партия не началась: Партия не начата: неверная дата «${date}»: ${reason}" said)
  file(GLOB_RECURSE left RELATIVE "${WORK_DIR}/dated" "${WORK_DIR}/dated/*.db*")
  if(said EQUAL -1 OR out MATCHES "db_hash" OR left)
    message(FATAL_ERROR "session --date ${date}: '${err}' '${out}' ${left}")
  endif()
endforeach()
