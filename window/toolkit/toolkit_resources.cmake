# Qt resources of the drawing toolkit: the built-in faces and the launcher's artwork.
# Font files are copied from the installed Debian font packages at configure time (no font file
# lives in the repository); the artwork is painted at build time by tools/artwork (tw-artwork).

set(TW_FONT_FILES
  /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf
  /usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf
  /usr/share/fonts/truetype/open-sans/OpenSans-ExtraBold.ttf
  /usr/share/fonts/truetype/inconsolata/Inconsolata.otf
  /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
# The launcher's display face, resource 102 (one family).
set(TW_DISPLAY_FONT /usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf)

set(tw_res_dir ${CMAKE_CURRENT_BINARY_DIR}/toolkit_res)
set(tw_font_res)
foreach(font ${TW_FONT_FILES} ${TW_DISPLAY_FONT})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Font file ${font} is missing: install the font packages of scripts/packages.txt")
  endif()
endforeach()
foreach(font ${TW_FONT_FILES})
  get_filename_component(name ${font} NAME)
  configure_file(${font} ${tw_res_dir}/fonts/${name} COPYONLY)
  list(APPEND tw_font_res ${tw_res_dir}/fonts/${name})
endforeach()
configure_file(${TW_DISPLAY_FONT} ${tw_res_dir}/rc/102 COPYONLY)

# Artwork painted by tw-artwork into the build folder.
set(TW_ARTWORK_NAMES 101 107 ICON HOME_NAV_COMMUNITY_ON HOME_NAV_DETAILS_ON HOME_NAV_MYACCT_ON
  HOME_NAV_SUPPORT_ON HOME_PLAYNOW_ON)
set(tw_art_files)
foreach(name ${TW_ARTWORK_NAMES})
  list(APPEND tw_art_files ${tw_res_dir}/rc/${name})
endforeach()
add_custom_command(
  OUTPUT ${tw_art_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:tw-artwork> --font ${TW_DISPLAY_FONT} --out ${tw_res_dir}/rc
  DEPENDS tw-artwork ${TW_DISPLAY_FONT}
  COMMENT "Painting the launcher artwork"
  VERBATIM)

qt_add_resources(tw_toolkit toolkit_fonts
  PREFIX "/lodestar"
  BASE ${tw_res_dir}
  FILES ${tw_font_res} ${tw_res_dir}/rc/102)
qt_add_resources(tw_toolkit toolkit_artwork
  PREFIX "/lodestar"
  BASE ${tw_res_dir}
  FILES ${tw_art_files})
