# What an installer carries is made from the update's description (a TOML
# file, read by the host qxupdate): its table, its version resource and
# manifest, and its payload, each file compressed by the host qxpack or bound
# as stored. Nothing is compressed before the description and every payload
# file it names pass `qxupdate check`, and nothing is bound before each
# compressed resource decodes back to its source.
#
#   QV_UPDATE       the description of the update that QuorvelleUpdate.exe
#                   installs; empty: resources/update.toml, the shipped update
#   QV_PAYLOAD_DIR  a directory with the publisher's own files, taken in place
#                   of the demo payload for every "@demo/NAME" source
#   QV_HOST_TOOLS   the host build's tools/ directory (qxpack/qxpack, qxf/qxf,
#                   qxupdate/qxupdate); scripts/build-win32.sh builds and sets it
#   QV_NO_PAYLOAD   build without the host tools, so without a payload: no
#                   installer at all, only the Windows tools and the test
#                   programs that need none. Without it, a Windows build with
#                   no host tools stops.
#
# qv_described_update(PREFIX DESCRIPTION [TEST_BUILD] [DEPENDS TARGET...])
# sets in the caller's scope the settings below. TEST_BUILD (tests/e2e's
# builds alone) lets the description use the keys that no shipped update may:
# flags, carried, free_space_unchecked, and a table that does not end with set
# version. DEPENDS names the targets that make its sources or bases.
# Each compressed resource is made once per build tree, from its source at
# its level, under payload/resources/, by a target of its own that waits for
# the check of the first description that binds it; every update that binds
# it depends on that target and names it through a link in its own directory.
# A test build binds a file that an earlier update compressed at that
# update's level.
#   PREFIX_SOURCES  the table's generated source, the version resource script
#                   and the payload's resource script, to add to the target
#   PREFIX_TARGET   a target that makes them, for the target to depend on
#   PREFIX_VERSION, PREFIX_DEMO_PAYLOAD, PREFIX_RESOURCES  what the plan says
#   PREFIX_DIR      where they are made
# QV_DEMO_PAYLOAD_FILES is the directory of the demo payload's six files.
set(QV_UPDATE "" CACHE FILEPATH "The update's description (empty: resources/update.toml)")
set(QV_PAYLOAD_DIR "" CACHE PATH "The publisher's own files for the description's @demo/ sources")
set(QV_HOST_TOOLS "" CACHE PATH "The host build's tools/ directory, with qxpack, qxf and qxupdate")
option(QV_NO_PAYLOAD "Build no installer (it needs the host tools for its payload), only the Windows tools and tests" OFF)

if(QV_NO_PAYLOAD)
  foreach(setting QV_UPDATE QV_PAYLOAD_DIR QV_SIGN_PKCS12)
    if(${setting})
      message(FATAL_ERROR "QV_NO_PAYLOAD builds no installer: ${setting} has nothing to apply to")
    endif()
  endforeach()
  message(STATUS "QV_NO_PAYLOAD: no payload, so no installer is built")
  return()
endif()
if(NOT QV_HOST_TOOLS)
  message(FATAL_ERROR "QV_HOST_TOOLS is not set: the installer is made from its description by the host "
                      "tools (scripts/build-win32.sh builds them and sets it). QV_NO_PAYLOAD=ON builds "
                      "the Windows programs without an installer.")
endif()
set(qxf ${QV_HOST_TOOLS}/qxf/qxf)
set(QV_QXPACK ${QV_HOST_TOOLS}/qxpack/qxpack CACHE INTERNAL "")
set(QV_QXUPDATE ${QV_HOST_TOOLS}/qxupdate/qxupdate CACHE INTERNAL "")
foreach(tool ${QV_QXPACK} ${qxf} ${QV_QXUPDATE})
  if(NOT EXISTS ${tool})
    message(FATAL_ERROR "QV_HOST_TOOLS: ${tool} does not exist")
  endif()
endforeach()

# The demo payload: the demo game at version 1.1.0 and five archives made
# with qxf from the files under demo/payload/, in a fixed order.
set(demo_out ${CMAKE_BINARY_DIR}/payload/files)
set(QV_DEMO_PAYLOAD_FILES ${demo_out} CACHE INTERNAL "")
file(MAKE_DIRECTORY ${demo_out})
set(demo ${CMAKE_SOURCE_DIR}/demo/payload)
add_executable(demo_game_update WIN32 ${CMAKE_SOURCE_DIR}/demo/installation/quorvelle.cpp)
target_compile_definitions(demo_game_update PRIVATE QUORVELLE_VERSION="1.1.0")
set_target_properties(demo_game_update PROPERTIES OUTPUT_NAME Quorvelle
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/payload/game)
add_custom_command(OUTPUT ${demo_out}/Quorvelle.exe
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_game_update> ${demo_out}/Quorvelle.exe
                   DEPENDS demo_game_update)
set(demo_files ${demo_out}/Quorvelle.exe)
set(archive_Fonts fonts/am10pt.f fonts/am12pt.f fonts/ben12PT.f)
foreach(language English UK German Italian)
  set(archive_${language} ${language}/QuorvelleText.qxText)
endforeach()
foreach(archive Fonts English UK German Italian)
  list(TRANSFORM archive_${archive} PREPEND ${demo}/ OUTPUT_VARIABLE inputs)
  add_custom_command(OUTPUT ${demo_out}/${archive}.qxf
                     COMMAND ${CMAKE_COMMAND} -E rm -f ${demo_out}/${archive}.qxf
                     COMMAND ${qxf} create ${demo_out}/${archive}.qxf ${inputs}
                     DEPENDS ${inputs} ${qxf} ${QV_SOURCE_DATE_STAMP}
                     VERBATIM)
  list(APPEND demo_files ${demo_out}/${archive}.qxf)
endforeach()
add_custom_target(qv_demo_payload DEPENDS ${demo_files})

# The resource of `source` compressed at `level`, made once per build tree:
# sets `file_var` to its path and `target_var` to the target that makes it,
# defined by the first call for the pair, after the check target `checked`.
# Two paths to one file share it. With ANY_LEVEL (a test build, which tests
# the installer and not the level) a file that an earlier update of the tree
# compressed is bound at that update's level, so that a fast build of a large
# payload (`level = 1`) does not compress it again at 9 for the test builds.
function(qv_compressed_resource source level checked file_var target_var)
  cmake_parse_arguments(PARSE_ARGV 5 compressed "ANY_LEVEL" "" "")
  get_filename_component(real ${source} REALPATH)
  string(SHA1 source_key "${real}")
  get_property(earlier GLOBAL PROPERTY QV_COMPRESSED_${source_key})
  if(compressed_ANY_LEVEL AND earlier)
    list(GET earlier 0 file)
    list(GET earlier 1 target)
  else()
    string(SHA1 key "${level} ${real}")
    string(SUBSTRING ${key} 0 16 key)
    get_filename_component(name ${real} NAME)
    set(file ${CMAKE_BINARY_DIR}/payload/resources/${name}.${level}.${key}.res)
    set(target qv_resource_${key})
  endif()
  if(NOT TARGET ${target})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/payload/resources)
    add_custom_command(OUTPUT ${file} COMMAND ${QV_QXPACK} compress -${level} -f ${source} ${file}
                       DEPENDS ${source} ${QV_QXPACK} VERBATIM)
    add_custom_target(${target} DEPENDS ${file})
    add_dependencies(${target} ${checked})
    if(NOT earlier)
      set_property(GLOBAL PROPERTY QV_COMPRESSED_${source_key} ${file} ${target})
    endif()
  endif()
  set(${file_var} ${file} PARENT_SCOPE)
  set(${target_var} ${target} PARENT_SCOPE)
endfunction()

function(qv_described_update prefix description)
  cmake_parse_arguments(PARSE_ARGV 2 described "TEST_BUILD" "" "DEPENDS")
  if(described_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_described_update: unknown arguments ${described_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(description ${description} ABSOLUTE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${prefix}_update)
  file(MAKE_DIRECTORY ${dir})
  set(sources_options --demo ${QV_DEMO_PAYLOAD_FILES})
  if(QV_PAYLOAD_DIR)
    list(APPEND sources_options --payload ${QV_PAYLOAD_DIR})
  endif()
  if(described_TEST_BUILD)
    list(APPEND sources_options --test-build)
  endif()
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${description})
  if(shown MATCHES "^\\.\\./")
    get_filename_component(shown ${description} NAME)
  endif()

  # The description itself is checked now: a refusal stops the configuration.
  execute_process(COMMAND ${QV_QXUPDATE} plan ${description} ${sources_options} --out ${dir}/plan.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE refusal)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${refusal}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
  include(${dir}/plan.cmake)

  # Then its payload, before anything is compressed.
  add_custom_command(OUTPUT ${dir}/checked.stamp
                     COMMAND ${QV_QXUPDATE} check ${description} ${sources_options}
                     COMMAND ${CMAKE_COMMAND} -E touch ${dir}/checked.stamp
                     DEPENDS ${description} ${QV_UPDATE_SOURCES} ${QV_UPDATE_BASES} ${QV_QXUPDATE}
                     VERBATIM)
  add_custom_target(${prefix}_check DEPENDS ${dir}/checked.stamp)
  if(QV_UPDATE_DEMO_PAYLOAD)
    add_dependencies(${prefix}_check qv_demo_payload)
  endif()
  if(described_DEPENDS)
    add_dependencies(${prefix}_check ${described_DEPENDS})
  endif()
  set(bound ${dir}/checked.stamp)
  set(shared_targets)
  foreach(number storage level source IN ZIP_LISTS QV_UPDATE_RESOURCES QV_UPDATE_STORAGE QV_UPDATE_LEVELS
                                                  QV_UPDATE_SOURCES)
    set(resource ${dir}/${number}.res)
    if(storage STREQUAL "decoded")
      set(any_level)
      if(described_TEST_BUILD)
        set(any_level ANY_LEVEL)
      endif()
      qv_compressed_resource(${source} ${level} ${prefix}_check shared shared_target ${any_level})
      list(APPEND shared_targets ${shared_target})
      list(APPEND bound ${shared})
      set(linked "")
      if(IS_SYMLINK ${resource})
        file(READ_SYMLINK ${resource} linked)
      endif()
      if(NOT linked STREQUAL shared)
        file(REMOVE ${resource})
        file(CREATE_LINK ${shared} ${resource} SYMBOLIC)
      endif()
    else()
      # A link left by an earlier configuration would take the copy into the
      # compressed resource it names.
      if(IS_SYMLINK ${resource})
        file(REMOVE ${resource})
      endif()
      add_custom_command(OUTPUT ${resource} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${resource}
                         DEPENDS ${dir}/checked.stamp ${source} VERBATIM)
      list(APPEND bound ${resource})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${dir}/process_action_table.cpp ${dir}/payload.rc
                     COMMAND ${QV_QXUPDATE} generate ${description} ${sources_options} --name ${shown}
                             --table ${dir}/process_action_table.cpp --resources ${dir} --rc ${dir}/payload.rc
                     DEPENDS ${bound} ${description} ${QV_UPDATE_BASES} ${QV_QXUPDATE}
                     VERBATIM)
  # The version resource and the manifest carry the description's version.
  configure_file(${CMAKE_SOURCE_DIR}/resources/update.manifest.in ${dir}/update.manifest @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/resources/update.rc.in ${dir}/update.rc @ONLY)
  set_source_files_properties(${dir}/update.rc PROPERTIES OBJECT_DEPENDS ${dir}/update.manifest)
  add_custom_target(${prefix}_update DEPENDS ${dir}/process_action_table.cpp ${dir}/payload.rc)
  add_dependencies(${prefix}_update ${prefix}_check ${shared_targets})

  set(${prefix}_SOURCES ${dir}/process_action_table.cpp ${dir}/update.rc ${dir}/payload.rc PARENT_SCOPE)
  set(${prefix}_TARGET ${prefix}_update PARENT_SCOPE)
  set(${prefix}_VERSION ${QV_UPDATE_VERSION} PARENT_SCOPE)
  set(${prefix}_DEMO_PAYLOAD ${QV_UPDATE_DEMO_PAYLOAD} PARENT_SCOPE)
  set(${prefix}_RESOURCES ${QV_UPDATE_RESOURCES} PARENT_SCOPE)
  set(${prefix}_DESCRIPTION ${description} PARENT_SCOPE)
  set(${prefix}_SHOWN ${shown} PARENT_SCOPE)
  set(${prefix}_DIR ${dir} PARENT_SCOPE)
endfunction()
