# velmar_embed_content(<target> <folder> <symbol> [SCRIPT_HASHES <hash>...])
#
# Embeds every file under <folder> into <target>: the velmar_embed_content tool writes
# ${VELMAR_GENERATED_DIR}/<symbol>_content.cpp, which defines
# `std::unique_ptr<velmar::ContentSet> velmar::<symbol>()`. SCRIPT_HASHES are page-independent
# content-security-policy hashes ("'sha256-...'") added to every page. The source is written again
# whenever a file in the folder changes; adding or removing a file re-runs the configure step.
function(velmar_embed_content target folder symbol)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SCRIPT_HASHES")
  get_filename_component(folder "${folder}" ABSOLUTE)
  file(GLOB_RECURSE content_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")

  set(output "${VELMAR_GENERATED_DIR}/${symbol}_content.cpp")
  set(hash_args "")
  foreach(hash IN LISTS ARG_SCRIPT_HASHES)
    list(APPEND hash_args --script-hash "${hash}")
  endforeach()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND velmar_embed_content --folder "${folder}" --symbol "${symbol}" --output "${output}"
            ${hash_args}
    DEPENDS velmar_embed_content ${content_files}
    COMMENT "Embedding ${folder} as ${symbol}()"
    VERBATIM)
  # The target may live in another directory, which does not see this directory's custom
  # commands: a custom target carries the rule, and the target depends on it.
  add_custom_target(velmar_embed_${symbol} DEPENDS "${output}")
  target_sources(${target} PRIVATE "${output}")
  add_dependencies(${target} velmar_embed_${symbol})
endfunction()
