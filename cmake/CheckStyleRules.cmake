# Fails when a screen styles itself instead of through the theme and the kit:
#   - a call of setStyleSheet in src/presentation;
#   - a colour literal ("#RGB", "#RRGGBB", "#AARRGGBB", QColor(r, g, b),
#     QColor(0xRRGGBB), qRgb(...), 0xFFRRGGBB, Qt::red and the other named
#     colours) in src/presentation, src/widgets or src/viewmodels.
# The colours live in src/utils/app_theme.cpp (ColorTokens), the rules that
# draw with them in its application style sheet.
# Two lists name the files that may still do so, one path a line, "#" starts
# a comment:
#   cmake/style_exempt.txt      files that draw on paper or into masks, not in
#                               the theme (kept short, each with its reason);
#   cmake/style_to_migrate.txt  files not yet moved to the kit. The list only
#                               shrinks: a listed file that no longer breaks a
#                               rule fails too, so that it is taken off.
# Run as a script: cmake -DQPOS_SOURCE_DIR=<repository> -P CheckStyleRules.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT QPOS_SOURCE_DIR)
  get_filename_component(QPOS_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

function(read_list file out_var)
  set(paths "")
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND paths "${line}")
    endif()
  endforeach()
  set(${out_var} "${paths}" PARENT_SCOPE)
endfunction()

read_list(${CMAKE_CURRENT_LIST_DIR}/style_exempt.txt exempt)
read_list(${CMAKE_CURRENT_LIST_DIR}/style_to_migrate.txt to_migrate)

set(hex "[0-9A-Fa-f]")
set(colour_patterns
  "#${hex}${hex}${hex}(${hex}${hex}${hex}(${hex}${hex})?)?([^0-9A-Za-z_]|$)"
  "QColor[ A-Za-z_]*[({][ ]*(0x|[0-9])"
  "QColor::fromRgba?[(][ ]*(0x|[0-9])"
  "qRgba?[(][ ]*(0x|[0-9])"
  "0x[Ff][Ff]${hex}${hex}${hex}${hex}${hex}${hex}([^0-9A-Fa-f]|$)"
  "Qt::(red|green|blue|black|white|gray|darkGray|lightGray|cyan|magenta|yellow|darkRed|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow)([^A-Za-z]|$)")
string(JOIN "|" colour_regex ${colour_patterns})

# Adds the number of lines of `file` matching `regex` to the total named by
# `total_var`, and "<n> <what>" to the list named by `found_var`, when any match.
function(count_lines file regex what total_var found_var)
  file(STRINGS ${QPOS_SOURCE_DIR}/${file} lines REGEX "${regex}")
  list(LENGTH lines n)
  if(n GREATER 0)
    math(EXPR total "${${total_var}} + ${n}")
    set(${total_var} ${total} PARENT_SCOPE)
    set(${found_var} ${${found_var}} "${n} ${what}" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
set(sheet_calls 0)
set(colour_lines 0)
set(breaking "")
foreach(root presentation widgets viewmodels)
  file(GLOB_RECURSE files RELATIVE ${QPOS_SOURCE_DIR}
    ${QPOS_SOURCE_DIR}/src/${root}/*.h ${QPOS_SOURCE_DIR}/src/${root}/*.cpp)
  foreach(file IN LISTS files)
    set(found "")
    if(root STREQUAL "presentation")
      count_lines(${file} "setStyleSheet[(]" "setStyleSheet" sheet_calls found)
    endif()
    count_lines(${file} "${colour_regex}" "colour literal line(s)" colour_lines found)
    if(NOT found)
      continue()
    endif()
    list(APPEND breaking ${file})
    if(file IN_LIST exempt OR file IN_LIST to_migrate)
      continue()
    endif()
    list(JOIN found ", " what)
    string(APPEND problems "  ${file}: ${what}\n")
  endforeach()
endforeach()

foreach(file IN LISTS to_migrate)
  if(NOT file IN_LIST breaking)
    string(APPEND problems "  ${file}: follows the theme now; take it off cmake/style_to_migrate.txt\n")
  endif()
endforeach()

list(LENGTH to_migrate waiting)
if(problems)
  message(FATAL_ERROR "Style the screen through the theme (utils/app_theme.cpp) and the kit (widgets/): "
    "setTextStyle, setSurface, setListSurface, StatusPill, Banner, MetricTile, InfoChip, AppButton roles.\n"
    "${problems}(${sheet_calls} setStyleSheet calls and ${colour_lines} colour literal lines in all)\n")
endif()
message(STATUS "Style rules hold: ${sheet_calls} setStyleSheet calls and ${colour_lines} colour literal lines "
  "left in ${waiting} listed files")
