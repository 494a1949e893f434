# The payload that QuorvelleUpdate.exe carries: six files, compressed at build
# time by the host qxpack and bound as "QXDATA" resources 102 to 107.
#
#   QV_PAYLOAD_DIR  a directory with Quorvelle.exe, Fonts.qxf, English.qxf,
#                   UK.qxf, German.qxf and Italian.qxf (the publisher's own);
#                   empty: the demo payload, made from demo/payload/
#   QV_HOST_TOOLS   the host build's tools/ directory (qxpack/qxpack, qxf/qxf);
#                   scripts/build-win32.sh builds and sets it
#
# Sets QV_PAYLOAD_RC to the resource script to add to the installer (nothing
# when no host tools were given; a target outside src/ that adds it depends
# on qv_payload_resources) and QV_PAYLOAD_FILES to the directory of the six
# files it carries.
set(QV_PAYLOAD_DIR "" CACHE PATH "Directory of the six payload files (empty: the demo payload)")
set(QV_HOST_TOOLS "" CACHE PATH "The host build's tools/ directory, with qxpack and qxf")
set(QV_PAYLOAD_RC "" CACHE INTERNAL "")
set(QV_PAYLOAD_FILES "" CACHE INTERNAL "")

if(NOT QV_HOST_TOOLS)
  message(STATUS "No QV_HOST_TOOLS: the installer is built without its payload")
  return()
endif()
set(qxpack ${QV_HOST_TOOLS}/qxpack/qxpack)
set(qxf ${QV_HOST_TOOLS}/qxf/qxf)
foreach(tool ${qxpack} ${qxf})
  if(NOT EXISTS ${tool})
    message(FATAL_ERROR "QV_HOST_TOOLS: ${tool} does not exist")
  endif()
endforeach()

# In the order of the installer's table: resources 102 to 107.
set(payload_names Quorvelle.exe Fonts.qxf English.qxf UK.qxf German.qxf Italian.qxf)
set(out ${CMAKE_BINARY_DIR}/payload)
file(MAKE_DIRECTORY ${out}/files)

set(sources)
if(QV_PAYLOAD_DIR)
  foreach(name ${payload_names})
    if(NOT EXISTS ${QV_PAYLOAD_DIR}/${name})
      message(FATAL_ERROR "QV_PAYLOAD_DIR: ${QV_PAYLOAD_DIR}/${name} does not exist")
    endif()
    list(APPEND sources ${QV_PAYLOAD_DIR}/${name})
  endforeach()
else()
  # The demo payload: the demo game at version 1.1.0 and five archives made
  # with qxf from the files under demo/payload/, in a fixed order.
  set(demo ${CMAKE_SOURCE_DIR}/demo/payload)
  add_executable(demo_game_update WIN32 ${CMAKE_SOURCE_DIR}/demo/installation/quorvelle.cpp)
  target_compile_definitions(demo_game_update PRIVATE QUORVELLE_VERSION="1.1.0")
  set_target_properties(demo_game_update PROPERTIES OUTPUT_NAME Quorvelle
                        RUNTIME_OUTPUT_DIRECTORY ${out}/game)
  add_custom_command(OUTPUT ${out}/files/Quorvelle.exe
                     COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_game_update> ${out}/files/Quorvelle.exe
                     DEPENDS demo_game_update)
  list(APPEND sources ${out}/files/Quorvelle.exe)

  set(archive_Fonts fonts/am10pt.f fonts/am12pt.f fonts/ben12PT.f)
  foreach(language English UK German Italian)
    set(archive_${language} ${language}/QuorvelleText.qxText)
  endforeach()
  foreach(archive Fonts English UK German Italian)
    list(TRANSFORM archive_${archive} PREPEND ${demo}/ OUTPUT_VARIABLE inputs)
    add_custom_command(OUTPUT ${out}/files/${archive}.qxf
                       COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/files/${archive}.qxf
                       COMMAND ${qxf} create ${out}/files/${archive}.qxf ${inputs}
                       DEPENDS ${inputs} ${qxf} ${QV_SOURCE_DATE_STAMP}
                       VERBATIM)
    list(APPEND sources ${out}/files/${archive}.qxf)
  endforeach()
endif()

# Compress each file and bind it; English (United States), as the game ships.
set(script "LANGUAGE 9, 1\n")
set(packed)
set(index 0)
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  math(EXPR number "102 + ${index}")
  add_custom_command(OUTPUT ${out}/${name}.qxp
                     COMMAND ${qxpack} compress -9 -f ${source} ${out}/${name}.qxp
                     DEPENDS ${source} ${qxpack}
                     VERBATIM)
  string(APPEND script "${number} QXDATA \"${out}/${name}.qxp\"\n")
  list(APPEND packed ${out}/${name}.qxp)
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${out}/payload.rc.in "${script}")
configure_file(${out}/payload.rc.in ${out}/payload.rc COPYONLY)
set_source_files_properties(${out}/payload.rc PROPERTIES OBJECT_DEPENDS "${packed}")
# Targets in other directories that bind payload.rc depend on this one, so
# that the compressed files exist before the resource script is compiled.
add_custom_target(qv_payload_resources DEPENDS ${packed})
set(QV_PAYLOAD_RC ${out}/payload.rc CACHE INTERNAL "The resource script of the payload")
if(QV_PAYLOAD_DIR)
  set(QV_PAYLOAD_FILES ${QV_PAYLOAD_DIR} CACHE INTERNAL "")
else()
  set(QV_PAYLOAD_FILES ${out}/files CACHE INTERNAL "")
endif()
