# vantori_embed(target name file): links the bytes of `file` into `target` and generates the
# header "embedded/<name>.hpp" declaring `std::span<const std::uint8_t> vantori::embedded::<name>()`.
# The bytes go in through the assembler's .incbin, so large files cost no compile time.
function(vantori_embed target name file)
  get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  set(dir ${CMAKE_BINARY_DIR}/generated/embedded)
  set(EMBED_NAME ${name})
  set(EMBED_FILE ${abs})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/embed.hpp.in ${dir}/${name}.hpp @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/embed.S.in ${dir}/${name}.S @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/embed.cpp.in ${dir}/${name}.cpp @ONLY)
  set_source_files_properties(${dir}/${name}.S PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${dir}/${name}.S ${dir}/${name}.cpp)
endfunction()
