# qplay's errors: each case's exit code and its one line on stderr.
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${QDF} sample ${DIR}/s.qdf RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "qdf sample failed")
endif()
file(WRITE ${DIR}/short.qdf "QDF")

function(expect code pattern)
  execute_process(COMMAND ${QPLAY} ${ARGN} RESULT_VARIABLE r ERROR_VARIABLE err OUTPUT_QUIET)
  # One line of its own (a sanitizer build may report after it).
  string(REGEX MATCHALL "(^|\n)(qplay|usage)[^\n]*" lines "${err}")
  list(LENGTH lines n)
  if(NOT r EQUAL code OR NOT err MATCHES "${pattern}" OR NOT n EQUAL 1)
    message(FATAL_ERROR "qplay ${ARGN}: exit ${r}, stderr \"${err}\"; expected ${code} and \"${pattern}\"")
  endif()
endfunction()

expect(2 "^usage: qplay")
expect(2 "^usage: qplay" --device x ${DIR}/s.qdf)
expect(1 "^qplay: .*missing.qdf: " ${DIR}/missing.qdf)
expect(1 "^qplay: .*short.qdf: .+" ${DIR}/short.qdf)
expect(1 "^qplay: no output device 9 " --device 9 ${DIR}/s.qdf)
