# What every Windows program carries: the icon, a version resource that
# names resultro and the show's title, and a manifest (UTF-8 as the code
# page of file names and arguments, per-monitor DPI awareness, the
# supported systems).
set(WINDOWS_GEN "${CMAKE_BINARY_DIR}/generated/windows")
set(WINDOWS_ICON "${WINDOWS_GEN}/resultro.ico")
if(CMAKE_CROSSCOMPILING)
  # The icon is drawn here, so its generator is built for this machine.
  include(ExternalProject)
  set(MAKE_ICON "${CMAKE_BINARY_DIR}/host-make-icon/make-icon")
  ExternalProject_Add(make-icon-host
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/windows/icon"
    BINARY_DIR "${CMAKE_BINARY_DIR}/host-make-icon"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${MAKE_ICON}")
  set(MAKE_ICON_TARGET make-icon-host)
  set(MAKE_SHOW_EXE "${MAKE_SHOW}")
else()
  add_subdirectory("${PROJECT_SOURCE_DIR}/tools/windows/icon" "${CMAKE_BINARY_DIR}/make-icon")
  set(MAKE_ICON make-icon)
  set(MAKE_ICON_TARGET make-icon)
  set(MAKE_SHOW_EXE "$<TARGET_FILE:make-show>")
endif()
add_custom_command(
  OUTPUT "${WINDOWS_ICON}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${WINDOWS_GEN}"
  COMMAND ${MAKE_ICON} "${WINDOWS_ICON}"
  DEPENDS ${MAKE_ICON_TARGET} ${MAKE_ICON}
  COMMENT "Drawing the programs' icon"
  VERBATIM)
add_custom_target(windows-icon DEPENDS "${WINDOWS_ICON}")
# windres reads the resource scripts as UTF-8 (the show's title may be).
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

# windows_identity(TARGET DESCRIPTION [CONSOLE]): gives TARGET its
# resources; a console program also writes UTF-8 to the console.
function(windows_identity target description)
  set(rc "${WINDOWS_GEN}/${target}.rc")
  set(template "${PROJECT_SOURCE_DIR}/tools/windows/identity.rc.in")
  set(manifest "${PROJECT_SOURCE_DIR}/tools/windows/resultro.manifest.in")
  add_custom_command(
    OUTPUT "${rc}" "${WINDOWS_GEN}/${target}.manifest"
    COMMAND ${CMAKE_COMMAND} "-DMAKE_SHOW=${MAKE_SHOW_EXE}" "-DSHOW_FILE=${SHOW_FILE}"
      "-DNAME=${target}" "-DDESCRIPTION=${description}" "-DVERSION=${PROJECT_VERSION}"
      "-DICON=${WINDOWS_ICON}" "-DTEMPLATE=${template}" "-DMANIFEST_TEMPLATE=${manifest}"
      "-DOUT=${rc}" -P "${PROJECT_SOURCE_DIR}/cmake/windows-rc.cmake"
    DEPENDS ${MAKE_SHOW_TARGET} ${MAKE_SHOW_EXE} "${SHOW_FILE}" "${template}" "${manifest}"
      "${PROJECT_SOURCE_DIR}/cmake/windows-rc.cmake"
      "${CMAKE_BINARY_DIR}/generated/show_choice.txt"
    COMMENT "Resources of ${target}.exe"
    VERBATIM)
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS
    "${WINDOWS_ICON};${WINDOWS_GEN}/${target}.manifest")
  target_sources(${target} PRIVATE "${rc}")
  # The icon is made in the top folder: a file there is known here only
  # through its target.
  add_dependencies(${target} windows-icon)
  if("CONSOLE" IN_LIST ARGN)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tools/windows/console_utf8.cpp")
  endif()
endfunction()
