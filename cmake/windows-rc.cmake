# Writes a program's resource script and manifest (cmake -P): the show's
# title comes from make-show, so another edition's programs carry its own.
execute_process(COMMAND "${MAKE_SHOW}" "${SHOW_FILE}" --print title
  OUTPUT_VARIABLE TITLE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR TITLE STREQUAL "")
  message(FATAL_ERROR "make-show gave no title for ${SHOW_FILE}")
endif()
string(REPLACE "." ";" parts "${VERSION}.0.0.0")
list(GET parts 0 V1)
list(GET parts 1 V2)
list(GET parts 2 V3)
# A resource string doubles its quotes; the manifest is XML.
string(REPLACE "\"" "\"\"" RC_TITLE "${TITLE}")
string(REPLACE "\"" "\"\"" RC_DESCRIPTION "${DESCRIPTION}")
get_filename_component(dir "${OUT}" DIRECTORY)
set(MANIFEST "${dir}/${NAME}.manifest")
configure_file("${MANIFEST_TEMPLATE}" "${MANIFEST}" @ONLY)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
