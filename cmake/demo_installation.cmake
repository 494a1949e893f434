# The demo installation of Quorvelle 1.0.0, assembled in
# ${CMAKE_BINARY_DIR}/demo/installation: the files of demo/installation/game,
# the stand-in executable of target demo_game as Quorvelle.exe, and the five
# archives of 1.0.0, made with the host qxf from demo/installation/archives/.
# Sets QV_DEMO_INSTALLATION to that directory; empty without QV_HOST_TOOLS.
set(QV_DEMO_INSTALLATION "")
if(NOT QV_HOST_TOOLS)
  return()
endif()

set(installation ${CMAKE_BINARY_DIR}/demo/installation)
set(sources ${CMAKE_SOURCE_DIR}/demo/installation)
set(qxf ${QV_HOST_TOOLS}/qxf/qxf)
file(MAKE_DIRECTORY ${installation})

set(outputs)
file(GLOB game_files CONFIGURE_DEPENDS ${sources}/game/*)
foreach(file ${game_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${installation}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${installation}/${name}
                     DEPENDS ${file})
  list(APPEND outputs ${installation}/${name})
endforeach()
add_custom_command(OUTPUT ${installation}/Quorvelle.exe
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_game> ${installation}/Quorvelle.exe
                   DEPENDS demo_game)
list(APPEND outputs ${installation}/Quorvelle.exe)

# 1.0.0 has two of the three fonts, and shorter texts.
set(archive_Fonts fonts/am10pt.f fonts/am12pt.f)
foreach(language English UK German Italian)
  set(archive_${language} ${language}/QuorvelleText.qxText)
endforeach()
foreach(archive Fonts English UK German Italian)
  list(TRANSFORM archive_${archive} PREPEND ${sources}/archives/ OUTPUT_VARIABLE inputs)
  add_custom_command(OUTPUT ${installation}/${archive}.qxf
                     COMMAND ${CMAKE_COMMAND} -E rm -f ${installation}/${archive}.qxf
                     COMMAND ${qxf} create ${installation}/${archive}.qxf ${inputs}
                     DEPENDS ${inputs} ${qxf}
                     VERBATIM)
  list(APPEND outputs ${installation}/${archive}.qxf)
endforeach()
add_custom_target(demo_installation ALL DEPENDS ${outputs})
set(QV_DEMO_INSTALLATION ${installation})
