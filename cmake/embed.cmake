# vantori_embed(target name file): links the bytes of `file` into `target` and generates the
# header "embedded/<name>.hpp" declaring `std::span<const std::uint8_t> vantori::embedded::<name>()`.
# The bytes go in through the assembler's .incbin, so large files cost no compile time.
function(vantori_embed target name file)
  get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  set(dir ${CMAKE_BINARY_DIR}/generated/embedded)
  set(EMBED_NAME ${name})
  set(EMBED_FILE ${abs})
  # The templates beside this file, so that a project of its own (fuzz/) embeds the same way.
  set(templates ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  configure_file(${templates}/embed.hpp.in ${dir}/${name}.hpp @ONLY)
  configure_file(${templates}/embed.S.in ${dir}/${name}.S @ONLY)
  configure_file(${templates}/embed.cpp.in ${dir}/${name}.cpp @ONLY)
  set_source_files_properties(${dir}/${name}.S PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${dir}/${name}.S ${dir}/${name}.cpp)
endfunction()
