# Writes build/copyright, the Debian copyright file (machine-readable format 1.0), from LICENSE
# and the font's licence; written again whenever either changes.

# A licence text as a field's continuation lines: each line indented by one space, an empty
# line as " .".
function(as_field_text text out)
    string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    # Twice, for empty lines that follow one another.
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

set(BREVANOX_LICENCE_FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/src/platform/FONT-LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BREVANOX_LICENCE_FILES})
file(READ ${CMAKE_SOURCE_DIR}/LICENSE mit)
file(READ ${CMAKE_SOURCE_DIR}/src/platform/FONT-LICENSE.txt font)
# The font's file tells where the glyphs come from, then the licence itself after a rule.
string(FIND "${font}" "\n---" rule)
string(SUBSTRING "${font}" 0 ${rule} font_origin)
string(SUBSTRING "${font}" ${rule} -1 ofl)
string(REGEX REPLACE "^\n" "" ofl "${ofl}")
as_field_text("${mit}" mit_text)
as_field_text("${ofl}" ofl_text)
as_field_text("${font_origin}" origin_text)

file(WRITE ${CMAKE_BINARY_DIR}/copyright.new "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Brevanox
Upstream-Contact: ${BREVANOX_MAINTAINER}
Source: ${BREVANOX_HOMEPAGE}

Files: *
Copyright: 2026 the Brevanox developers
License: MIT

Files: src/platform/font_data.cpp
Copyright: 2010-2014 Dimitar Toshkov Zhekov
License: OFL-1.1
Comment:
${origin_text}
License: MIT
${mit_text}
License: OFL-1.1
${ofl_text}")

# Copied only when it changed, so that a new configure does not make the package look new.
configure_file(${CMAKE_BINARY_DIR}/copyright.new ${CMAKE_BINARY_DIR}/copyright COPYONLY)
