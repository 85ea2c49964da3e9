# The built-in content documents: the eleven JSON files of resources/content/ and the icon pack
# that tw_iconpack_gen draws from them, linked into tw_resources by the assembler (.incbin) and
# read through BuiltinContentDocument (builtin_content.h). The fuzz build has no Qt to draw the
# pack with: there the pack row is empty and only the JSON is linked in.
set(TW_CONTENT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/content)
set(TW_ICON_PACK ${PROJECT_BINARY_DIR}/content/icons.pack)
set(TW_BUILTIN_CONTENT_NAMES
  store.json battle-pass.json dlc.json calendar.json showcase-emberreach.json mods.json
  economy.json icons.pack players.json zenith.json item-sources.json item-owners.json)
set(content_json "")
set(content_files "")
set(content_asm "")
set(index 0)
foreach(name ${TW_BUILTIN_CONTENT_NAMES})
  if(name STREQUAL "icons.pack")
    set(file ${TW_ICON_PACK})
  else()
    set(file ${TW_CONTENT_SOURCE_DIR}/${name})
    list(APPEND content_json ${file})
  endif()
  list(APPEND content_files ${file})
  string(APPEND content_asm
    "    \".balign 16\\n.globl tw_content_${index}_begin\\n.hidden tw_content_${index}_begin\\n\"\n"
    "    \"tw_content_${index}_begin:\\n\"\n")
  if(NOT (TW_FUZZ AND name STREQUAL "icons.pack"))
    string(REPLACE "\\" "\\\\\\\\" quoted "${file}")
    string(REPLACE "\"" "\\\\\\\"" quoted "${quoted}")
    string(APPEND content_asm "    \".incbin \\\"${quoted}\\\"\\n\"\n")
  endif()
  string(APPEND content_asm
    "    \".globl tw_content_${index}_end\\n.hidden tw_content_${index}_end\\n\"\n"
    "    \"tw_content_${index}_end:\\n.byte 0\\n\"\n")
  math(EXPR index "${index} + 1")
endforeach()
set(TW_CONTENT_ASM "${content_asm}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/builtin_content_data.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/builtin_content_data.cpp @ONLY)
target_sources(tw_resources PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/builtin_content_data.cpp)
if(TW_FUZZ)
  list(REMOVE_ITEM content_files ${TW_ICON_PACK})
else()
  add_custom_command(OUTPUT ${TW_ICON_PACK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/content
    COMMAND tw_iconpack_gen ${TW_CONTENT_SOURCE_DIR} ${TW_ICON_PACK}
    DEPENDS tw_iconpack_gen ${content_json}
    COMMENT "Drawing the built-in icon pack"
    VERBATIM)
  add_custom_target(tw_icon_pack DEPENDS ${TW_ICON_PACK})
  add_dependencies(tw_resources tw_icon_pack)
endif()
# The assembler reads the files itself, so the object must be rebuilt when any of them changes.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/builtin_content_data.cpp PROPERTIES
  OBJECT_DEPENDS "${content_files}")
# Shared with tools/ (content tree) and tests/resources/.
set(TW_BUILTIN_CONTENT_FILES ${content_json} CACHE INTERNAL "")
set(TW_CONTENT_SOURCE_DIR ${TW_CONTENT_SOURCE_DIR} CACHE INTERNAL "")
set(TW_ICON_PACK ${TW_ICON_PACK} CACHE INTERNAL "")
