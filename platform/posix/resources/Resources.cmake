# quorvel_add_resources(target rcfile): the build runs our converter over the resource
# script and compiles what it writes into the target, so the .rc stays the one source
# of the dialog templates and icons on this host too. The converter also lists the
# headers and icons it read, so editing any of them rebuilds the data.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUORVEL_RC_PYTHON "${Python3_EXECUTABLE}" CACHE INTERNAL "")
set(QUORVEL_RC_CONVERTER "${CMAKE_CURRENT_LIST_DIR}/rc2cpp.py" CACHE INTERNAL "")
set(QUORVEL_RC_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." CACHE INTERNAL "")

function(quorvel_add_resources target rcfile)
  get_filename_component(rcpath "${rcfile}" ABSOLUTE)
  get_filename_component(rcname "${rcfile}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_${rcname}_rc.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${QUORVEL_RC_PYTHON}" "${QUORVEL_RC_CONVERTER}" "${rcpath}" -o "${output}" --depfile "${output}.d"
            -I "${QUORVEL_GENERATED_DIR}"
    DEPENDS "${QUORVEL_RC_CONVERTER}" "${rcpath}"
    DEPFILE "${output}.d"
    COMMENT "Converting ${rcname}.rc into embedded resources"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES INCLUDE_DIRECTORIES "${QUORVEL_RC_INCLUDE_DIR}")
endfunction()
