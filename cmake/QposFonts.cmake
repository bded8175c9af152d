# Stages the shipped fonts for the resource file src/resources/fonts.qrc: the
# .qrc and every font it names are copied into <out_dir> at configure time
# from the folders where Debian's font packages install them (or from
# QPOS_FONT_DIR, searched first). Sets <out_qrc> to the staged .qrc.
set(QPOS_FONT_DIR "" CACHE PATH "A folder searched first for the shipped font files")

function(qpos_stage_fonts qrc out_dir out_qrc)
  file(READ ${qrc} content)
  string(REGEX MATCHALL "<file>[^<]+</file>" entries "${content}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "<file>([^<]+)</file>" "\\1" name "${entry}")
    unset(found)
    find_file(found ${name} NO_CACHE NO_DEFAULT_PATH
      PATHS ${QPOS_FONT_DIR}
            /usr/share/fonts/opentype/inter
            /usr/share/fonts/truetype/materialdesignicons-webfont
            /usr/share/fonts/truetype/liberation)
    if(NOT found)
      message(FATAL_ERROR "Font ${name} not found. Install the packages fonts-inter, "
        "fonts-materialdesignicons-webfont and fonts-liberation (scripts/setup.sh does), "
        "or point QPOS_FONT_DIR to a folder that holds it.")
    endif()
    configure_file(${found} ${out_dir}/${name} COPYONLY)
  endforeach()
  get_filename_component(qrc_name ${qrc} NAME)
  configure_file(${qrc} ${out_dir}/${qrc_name} COPYONLY)
  set(${out_qrc} ${out_dir}/${qrc_name} PARENT_SCOPE)
endfunction()
