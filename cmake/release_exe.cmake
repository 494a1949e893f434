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
#   SIGNED                 whether EXE is the installer that the key signs
#                          (off: a test build, never signed)
#   QXUPDATE, DESCRIPTION, SHOWN, VERSION, DEMO_PAYLOAD, PAYLOAD_DIR, RESOURCES
#                          what the record of the exe is written from: the
#                          description, how the record names it, its version,
#                          where its sources are and the bound resources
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
  # Who signed it, for the record: the subject of the certificate.
  execute_process(COMMAND openssl pkcs12 -in ${PKCS12} -passin file:${PASSWORD_FILE} -nokeys -clcerts
                  COMMAND openssl x509 -noout -subject -nameopt RFC2253
                  RESULT_VARIABLE status OUTPUT_VARIABLE subject ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^subject=" "" signer "${subject}")
  if(NOT status EQUAL 0 OR signer STREQUAL "")
    set(signer "a certificate whose subject could not be read")
  endif()
  message(STATUS "${name}: signed with ${PKCS12} (${signer}): the update to ${VERSION} from ${SHOWN}")
else()
  file(RENAME ${stripped} ${EXE})
  set(signer "")
  if(SIGNED)
    set(why "QV_SIGN_PKCS12 and QV_SIGN_PASSWORD_FILE sign it")
  else()
    set(why "a test build: only the shipped installer is signed")
  endif()
  message(STATUS "${name}: unsigned (${why}): the update to ${VERSION} from ${SHOWN}")
endif()

# The record of what ships, beside the exe.
string(REGEX REPLACE "\\.exe$" "" stem ${EXE})
set(sources_options --demo ${DEMO_PAYLOAD})
if(NOT PAYLOAD_DIR STREQUAL "")
  list(APPEND sources_options --payload ${PAYLOAD_DIR})
endif()
set(record_command ${QXUPDATE} record ${DESCRIPTION} ${sources_options} --name ${SHOWN} --resources ${RESOURCES}
    --exe ${EXE} --record ${stem}.record.txt --sums ${stem}.sha256)
if(NOT signer STREQUAL "")
  list(APPEND record_command --signer ${signer})
endif()
execute_process(COMMAND ${record_command} RESULT_VARIABLE status OUTPUT_VARIABLE summary ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE ${EXE})
  message(FATAL_ERROR "${name}: the record was not written\n${output}")
endif()
string(STRIP "${summary}" summary)
string(REPLACE "\n" ";" summary "${summary}")
foreach(line IN LISTS summary)
  message(STATUS "${line}")
endforeach()
