# How the installer is compiled, linked and shipped: every player downloads
# its program part, so it is built for size, and it ships stripped and signed.
#
#   qv_installer(TARGET PREFIX [SOURCES FILE...] [RELEASE [SIGNED]])  makes the
#       installer TARGET.exe from the update that qv_described_update(PREFIX)
#       described: WinMain, the update's version and payload resources, any
#       further SOURCES and the installer's C++ run time
#       (src/platform/win32/installer/) in the exe, the update's table in
#       qv_PREFIX_table, over the installer's copies of the layers
#       (qv_app_installer and below), all built with the settings below; with
#       RELEASE, made as it ships (qv_installer_release), and with SIGNED
#       signed too. The shipped exe and every test build of it are made by
#       this one function; SIGNED is for the shipped exe alone.
#   qv_installer_compile(TARGET)  compiles TARGET as the installer is
#       compiled; the layer function makes the installer's copy of each layer
#       with it (src/CMakeLists.txt).
#   qv_installer_release(TARGET PREFIX [SIGNED])  after the link: the
#       symbols go to TARGET.exe.debug beside it, the exe is stripped with a
#       GNU debug link to that file and, with SIGNED, when QV_SIGN_PKCS12 and
#       QV_SIGN_PASSWORD_FILE are set, signed (Authenticode, SHA-256) with
#       osslsigncode. The publisher's key signs one target of the build: a
#       test build signed with it would be a valid update carrying test
#       files, so a second SIGNED target stops the configuration. Then the record
#       of what ships (TARGET.record.txt, and TARGET.sha256 for qxf check)
#       is written beside it from the description of qv_described_update(PREFIX).
#
#   QV_SIGN_PKCS12         the publisher's PKCS#12 file (certificate and key)
#                          that signs the SIGNED target
#   QV_SIGN_PASSWORD_FILE  a file whose first line is its password
#   QV_SIGN_DEMO           sign a build of the demo payload all the same (tests)
set(QV_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file that signs QuorvelleUpdate.exe (empty: unsigned)")
set(QV_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of QV_SIGN_PKCS12")
option(QV_SIGN_DEMO "Sign a build whose payload is the demo's" OFF)

if(QV_SIGN_PKCS12 OR QV_SIGN_PASSWORD_FILE)
  foreach(setting QV_SIGN_PKCS12 QV_SIGN_PASSWORD_FILE)
    if(NOT ${setting})
      message(FATAL_ERROR "QV_SIGN_PKCS12 and QV_SIGN_PASSWORD_FILE go together: ${setting} is not set")
    endif()
    if(NOT EXISTS ${${setting}})
      message(FATAL_ERROR "${setting}: ${${setting}} does not exist")
    endif()
  endforeach()
  find_program(QV_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# Size first: -Os and link-time optimisation over the whole installer; no
# exceptions, RTTI or unwind tables (nothing in the installer throws or
# catches); no thread-safe statics (one thread); one section per function so
# that the link keeps only the functions that are called; no compiler name in
# every object; and the run time's own printf, with format strings checked
# against its rules (a conversion it lacks fails the build). -g: the symbols
# go to the file beside the exe. Not -fdata-sections: on this target it moves
# zero-initialised variables from .bss into .data, where they take room in
# the file. C++20: the standard library then compiles std::string into the
# installer's own objects, without exceptions, instead of linking its
# prebuilt copy, which brings the whole exception run time.
set(qv_installer_run_time ${CMAKE_SOURCE_DIR}/src/platform/win32/installer)
set(qv_installer_code -Os -g -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections -fno-ident)
set(QV_INSTALLER_COMPILE_OPTIONS ${qv_installer_code} -Werror=format
    -include ${qv_installer_run_time}/msvcrt_stdio.h)
# Link-time optimisation: the link compiles the whole installer once more,
# with the same code settings and file name maps. Large-address-aware: the
# installer reads each resource inside its own image, which at game-patch
# scale leaves little of a 2 GiB address space beside it.
set(QV_INSTALLER_LINK_OPTIONS ${qv_installer_code} -Wl,--gc-sections -Wl,--large-address-aware
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/quorvelle -ffile-prefix-map=${CMAKE_BINARY_DIR}=/quorvelle/build)

# Compiles `target` as the installer is compiled.
function(qv_installer_compile target)
  target_compile_options(${target} PRIVATE ${QV_INSTALLER_COMPILE_OPTIONS})
  set_property(TARGET ${target} PROPERTY CXX_STANDARD 20)
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()

function(qv_installer target prefix)
  cmake_parse_arguments(INSTALLER "RELEASE;SIGNED" "" "SOURCES" ${ARGN})
  if(INSTALLER_SIGNED AND NOT INSTALLER_RELEASE)
    message(FATAL_ERROR "${target}: SIGNED goes with RELEASE")
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_INSTALLERS ${target})
  set(sources ${${prefix}_SOURCES})
  list(POP_FRONT sources table)
  set(table_library qv_${prefix}_table)
  add_library(${table_library} STATIC ${table})
  add_dependencies(${table_library} ${${prefix}_TARGET})
  target_link_libraries(${table_library} PUBLIC qv_actions_installer)
  qv_installer_compile(${table_library})

  # WinMain is linked from its object: the run time asks for it only after
  # the libraries have been searched.
  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/src/app/win_main.cpp ${sources} ${INSTALLER_SOURCES}
                 ${qv_installer_run_time}/cxx_run_time.cpp)
  add_dependencies(${target} ${${prefix}_TARGET})
  target_link_libraries(${target} PRIVATE ${table_library} qv_app_installer)
  target_link_options(${target} PRIVATE -mwindows ${QV_INSTALLER_LINK_OPTIONS})
  qv_installer_compile(${target})
  if(INSTALLER_SIGNED)
    qv_installer_release(${target} ${prefix} SIGNED)
  elseif(INSTALLER_RELEASE)
    qv_installer_release(${target} ${prefix})
  endif()
endfunction()

function(qv_installer_release target prefix)
  cmake_parse_arguments(RELEASE "SIGNED" "" "" ${ARGN})
  set(pkcs12 "")
  set(password_file "")
  if(RELEASE_SIGNED)
    get_property(signed GLOBAL PROPERTY QV_SIGNED_INSTALLER)
    if(signed)
      message(FATAL_ERROR "${target}: ${signed} is the installer that the publisher's key signs; no other is")
    endif()
    set_property(GLOBAL PROPERTY QV_SIGNED_INSTALLER ${target})
    set(pkcs12 ${QV_SIGN_PKCS12})
    set(password_file ${QV_SIGN_PASSWORD_FILE})
  endif()
  if(pkcs12 AND ${prefix}_DEMO_PAYLOAD AND NOT QV_PAYLOAD_DIR AND NOT QV_SIGN_DEMO)
    message(FATAL_ERROR "${target}.exe: not signing the demo update: ${${prefix}_SHOWN} takes its files from the "
                        "demo payload. Build the real update with QV_PAYLOAD_DIR=DIR (your six files) or "
                        "QV_UPDATE=FILE (your own description); QV_SIGN_DEMO=ON signs the demo all the same.")
  endif()
  set(script ${CMAKE_SOURCE_DIR}/cmake/release_exe.cmake)
  get_filename_component(name ${target} NAME)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}>
                             -DOBJCOPY=${CMAKE_OBJCOPY} -DOSSLSIGNCODE=${QV_OSSLSIGNCODE}
                             -DPKCS12=${pkcs12} -DPASSWORD_FILE=${password_file} -DSIGNED=${RELEASE_SIGNED}
                             -DQXUPDATE=${QV_QXUPDATE} -DDESCRIPTION=${${prefix}_DESCRIPTION}
                             -DSHOWN=${${prefix}_SHOWN} -DVERSION=${${prefix}_VERSION}
                             -DDEMO_PAYLOAD=${QV_DEMO_PAYLOAD_FILES} -DPAYLOAD_DIR=${QV_PAYLOAD_DIR}
                             -DRESOURCES=${${prefix}_DIR}
                             -P ${script}
                     VERBATIM)
  # A change of the settings, the certificate or the steps links and signs again.
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_release.txt)
  file(CONFIGURE OUTPUT ${settings} CONTENT "${pkcs12}\n${password_file}\n")
  set(depends ${settings} ${script})
  if(pkcs12)
    list(APPEND depends ${pkcs12} ${password_file})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
