# Fails when a screen styles itself instead of through the theme and the kit:
#   - a call of setStyleSheet in src/presentation or src/widgets (the kit's
#     parts are drawn by the application sheet from their properties too);
#   - a colour literal ("#RGB", "#RRGGBB", "#AARRGGBB", QColor(r, g, b),
#     QColor(0xRRGGBB), qRgb(...), 0xFFRRGGBB, Qt::red and the other named
#     colours) in src/presentation, src/widgets or src/viewmodels;
#   - a colour read from the theme's tokens handed to a widget's setter in
#     src/presentation ("label->setX(currentTokens().onSurface)",
#     "tile->setIconColor(t.primary)", "mutedText(t)", AppTheme::statusColor):
#     a colour read once stays when the theme switches. Widgets take a role
#     instead (setTone, setTextStyle, setSurface, setGlyphIcon); painting
#     with the tokens at paint time (setPen, setBrush) is fine.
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

# A colour of the tokens: read from currentTokens() or AppTheme::tokens(...),
# a ColorTokens member of a value named t or tokens, or one of the helpers
# that pick a token. The member names come from the struct itself.
file(READ ${QPOS_SOURCE_DIR}/src/utils/app_theme.h theme_header)
string(REGEX MATCH "struct ColorTokens {[^}]*};" token_struct "${theme_header}")
string(REGEX REPLACE "//[^\n]*" "" token_struct "${token_struct}")
string(REGEX MATCHALL "QColor [^;]*;" token_lines "${token_struct}")
set(token_members "")
foreach(line IN LISTS token_lines)
  string(REGEX REPLACE "^QColor |;$|[ \n]" "" line "${line}")
  string(REPLACE "," ";" names "${line}")
  list(APPEND token_members ${names})
endforeach()
list(LENGTH token_members token_member_count)
if(token_member_count LESS 10)
  message(FATAL_ERROR "CheckStyleRules: could not read the ColorTokens members of src/utils/app_theme.h")
endif()
string(JOIN "|" token_member_regex ${token_members})
set(token_colour_regex
  "(currentTokens[(][)]|AppTheme::tokens[(][^)]*[)])[.]|(t|tokens)[.](${token_member_regex})([^A-Za-z0-9_]|$)|(mutedText|cardOutline|surfaceContainerHighest)[(]|AppTheme::status(Text)?Color[(]")
# The setter's arguments: what comes before the colour ends in a character
# that cannot be part of a name, so "t." is the whole name t.
set(token_setter_regex "->set[A-Z][A-Za-z]*[(](.*[^A-Za-z0-9_.>])?(${token_colour_regex})")
# Painting with the tokens when a paint event runs follows the theme by itself.
set(painter_setter_regex "->set(Pen|Brush|Font|Opacity|RenderHint|ClipRect|ClipPath|CompositionMode|Background|BackgroundMode)[(]")

# As count_lines, for the lines that hand a token colour to a widget's setter.
function(count_token_setters file total_var found_var)
  file(STRINGS ${QPOS_SOURCE_DIR}/${file} lines REGEX "${token_setter_regex}")
  set(n 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${painter_setter_regex}")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  if(n GREATER 0)
    math(EXPR total "${${total_var}} + ${n}")
    set(${total_var} ${total} PARENT_SCOPE)
    set(${found_var} ${${found_var}} "${n} token colour(s) handed to a widget" PARENT_SCOPE)
  endif()
endfunction()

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
set(token_lines 0)
set(breaking "")
foreach(root presentation widgets viewmodels)
  file(GLOB_RECURSE files RELATIVE ${QPOS_SOURCE_DIR}
    ${QPOS_SOURCE_DIR}/src/${root}/*.h ${QPOS_SOURCE_DIR}/src/${root}/*.cpp)
  foreach(file IN LISTS files)
    set(found "")
    if(root STREQUAL "presentation" OR root STREQUAL "widgets")
      count_lines(${file} "setStyleSheet[(]" "setStyleSheet" sheet_calls found)
    endif()
    if(root STREQUAL "presentation")
      count_token_setters(${file} token_lines found)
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
    "setTextStyle, setTone, setSurface, setListSurface, StatusPill, Banner, MetricTile, InfoChip, setGlyphIcon, "
    "AppButton roles.\n"
    "${problems}(${sheet_calls} setStyleSheet calls, ${colour_lines} colour literal lines and ${token_lines} token "
    "colours handed to widgets in all)\n")
endif()
message(STATUS "Style rules hold: ${sheet_calls} setStyleSheet calls, ${colour_lines} colour literal lines and "
  "${token_lines} token colours handed to widgets left in ${waiting} listed files")
