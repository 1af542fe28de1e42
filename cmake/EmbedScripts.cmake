# velmar_embed_scripts(<output.cpp> HEADER <header> NAMESPACE <ns> FILES <file.js>...)
# Adds a rule that turns page scripts into string constants of a generated source.
function(velmar_embed_scripts output)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE" "FILES" ${ARGN})
  list(JOIN ARG_FILES "|" inputs)
  get_filename_component(name ${output} NAME_WE)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DHEADER=${ARG_HEADER} -DNAMESPACE=${ARG_NAMESPACE}
            -DINPUTS=${inputs} -P ${PROJECT_SOURCE_DIR}/tools/embed_scripts.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/tools/embed_scripts.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
endfunction()
