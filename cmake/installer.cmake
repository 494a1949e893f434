# How the installer is compiled, linked and shipped: every player downloads
# its program part, so it is built for size, and it ships stripped and signed.
#
#   qv_installer_build(TARGET)  compiles TARGET and copies of the libraries it
#       links (NAME_installer, the same sources) with the settings below, so
#       that the Windows tools keep their speed settings for those sources,
#       and adds the installer's C++ run time (src/platform/win32/installer/).
#       Call it after the target's target_link_libraries, for every installer
#       target (the shipped one and any test build of it).
#   qv_installer_release(TARGET PREFIX)  after the link: the symbols go to
#       TARGET.exe.debug beside it, the exe is stripped with a GNU debug link
#       to that file and, when QV_SIGN_PKCS12 and QV_SIGN_PASSWORD_FILE are
#       set, signed (Authenticode, SHA-256) with osslsigncode; then the record
#       of what ships (TARGET.record.txt, and TARGET.sha256 for sha256sum -c)
#       is written beside it from the description of qv_described_update(PREFIX).
#
#   QV_SIGN_PKCS12         the publisher's PKCS#12 file (certificate and key)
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
# with the same code settings and file name maps.
set(QV_INSTALLER_LINK_OPTIONS ${qv_installer_code} -Wl,--gc-sections
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/quorvelle -ffile-prefix-map=${CMAKE_BINARY_DIR}=/quorvelle/build)

# Compiles `target` as the installer is compiled.
function(qv_installer_compile target)
  target_compile_options(${target} PRIVATE ${QV_INSTALLER_COMPILE_OPTIONS})
  set_property(TARGET ${target} PROPERTY CXX_STANDARD 20)
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()

# The installer's copy of library `name` (made once, with its own links
# copied as well) into `result`; anything that is not one of the project's
# static libraries stays as it is.
function(qv_installer_library name result)
  if(name MATCHES "^\\$<LINK_ONLY:(.+)>$")  # a private link of a static library
    qv_installer_library(${CMAKE_MATCH_1} inner)
    set(${result} "$<LINK_ONLY:${inner}>" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${name})
    set(${result} ${name} PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${name} TYPE)
  get_target_property(imported ${name} IMPORTED)
  if(NOT type STREQUAL "STATIC_LIBRARY" OR imported)
    set(${result} ${name} PARENT_SCOPE)
    return()
  endif()
  set(copy ${name}_installer)
  set(${result} ${copy} PARENT_SCOPE)
  if(TARGET ${copy})
    return()
  endif()

  get_target_property(directory ${name} SOURCE_DIR)
  get_target_property(sources ${name} SOURCES)
  list(TRANSFORM sources PREPEND ${directory}/ REGEX "^[^/$]")
  add_library(${copy} STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${name} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} ${value})
    endif()
  endforeach()
  qv_installer_compile(${copy})

  get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
  set(copied)
  if(links)
    foreach(link IN LISTS links)
      qv_installer_library(${link} linked)
      list(APPEND copied ${linked})
    endforeach()
  endif()
  target_link_libraries(${copy} PUBLIC ${copied})
endfunction()

function(qv_installer_build target)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(copied)
  foreach(link IN LISTS links)
    qv_installer_library(${link} linked)
    list(APPEND copied ${linked})
  endforeach()
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${copied})
  target_sources(${target} PRIVATE ${qv_installer_run_time}/cxx_run_time.cpp)
  qv_installer_compile(${target})
  target_link_options(${target} PRIVATE ${QV_INSTALLER_LINK_OPTIONS})
endfunction()

function(qv_installer_release target prefix)
  set(signing ${QV_SIGN_PKCS12})
  if(signing AND ${prefix}_DEMO_PAYLOAD AND NOT QV_PAYLOAD_DIR AND NOT QV_SIGN_DEMO)
    message(FATAL_ERROR "${target}.exe: not signing the demo update: ${${prefix}_SHOWN} takes its files from the "
                        "demo payload. Build the real update with QV_PAYLOAD_DIR=DIR (your six files) or "
                        "QV_UPDATE=FILE (your own description); QV_SIGN_DEMO=ON signs the demo all the same.")
  endif()
  set(script ${CMAKE_SOURCE_DIR}/cmake/release_exe.cmake)
  get_filename_component(name ${target} NAME)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}>
                             -DOBJCOPY=${CMAKE_OBJCOPY} -DOSSLSIGNCODE=${QV_OSSLSIGNCODE}
                             -DPKCS12=${QV_SIGN_PKCS12} -DPASSWORD_FILE=${QV_SIGN_PASSWORD_FILE}
                             -DQXUPDATE=${QV_QXUPDATE} -DDESCRIPTION=${${prefix}_DESCRIPTION}
                             -DSHOWN=${${prefix}_SHOWN} -DVERSION=${${prefix}_VERSION}
                             -DDEMO_PAYLOAD=${QV_DEMO_PAYLOAD_FILES} -DPAYLOAD_DIR=${QV_PAYLOAD_DIR}
                             -DRESOURCES=${${prefix}_DIR}
                             -P ${script}
                     VERBATIM)
  # A change of the settings, the certificate or the steps links and signs again.
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_release.txt)
  file(CONFIGURE OUTPUT ${settings} CONTENT "${QV_SIGN_PKCS12}\n${QV_SIGN_PASSWORD_FILE}\n")
  set(depends ${settings} ${script})
  if(QV_SIGN_PKCS12)
    list(APPEND depends ${QV_SIGN_PKCS12} ${QV_SIGN_PASSWORD_FILE})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
