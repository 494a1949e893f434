# Turns the linked installer into the one that ships (cmake -P, after the link):
# its symbols go to EXE.debug, EXE is stripped with a GNU debug link to that
# file and, when PKCS12 is set, signed (Authenticode, SHA-256) with
# osslsigncode. A failed step removes EXE, so that the next build links and
# signs again instead of leaving an exe that was never finished.
#
#   EXE, OBJCOPY, OSSLSIGNCODE
#   PKCS12, PASSWORD_FILE  the certificate and key, and a file holding the
#                          password (osslsigncode reads it: it is never on a
#                          command line); both empty for an unsigned exe
#
# The objcopy steps write no time stamp (0, as the link does). The signing
# time is SOURCE_DATE_EPOCH when it is set, so that two signed builds of one
# commit with one key are identical.
get_filename_component(name ${EXE} NAME)
set(debug ${EXE}.debug)
set(stripped ${EXE}.stripped)
set(signed ${EXE}.signed)
set(signing_time "$ENV{SOURCE_DATE_EPOCH}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE ${EXE} ${stripped} ${signed})
    message(FATAL_ERROR "${name}: failed (${status}): ${ARGN}\n${output}")
  endif()
endfunction()

file(REMOVE ${debug} ${stripped} ${signed})
set(ENV{SOURCE_DATE_EPOCH} 0)
run(${OBJCOPY} --only-keep-debug ${EXE} ${debug})
run(${OBJCOPY} --strip-all --add-gnu-debuglink=${debug} ${EXE} ${stripped})

if(PKCS12)
  set(time_option)
  if(NOT signing_time STREQUAL "")
    set(time_option -time ${signing_time})
  endif()
  run(${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} -readpass ${PASSWORD_FILE} -h sha256
      -n "Quorvelle Update" ${time_option} -in ${stripped} -out ${signed})
  file(RENAME ${signed} ${EXE})
  file(REMOVE ${stripped})
  message(STATUS "${name}: signed with ${PKCS12}")
else()
  file(RENAME ${stripped} ${EXE})
  message(STATUS "${name}: unsigned (QV_SIGN_PKCS12 and QV_SIGN_PASSWORD_FILE sign it)")
endif()
