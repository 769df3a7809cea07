# Embeds the symbol icons into a target as a Qt resource. The mapping file
# lists "symbol.name  path/under/the/icon/theme.svg" per line; the icons are
# taken from the installed icon theme at build time and appear in the
# resource as :/korvane/symbols/<symbol.name>.svg. A path that starts with
# "./" names a drawing of the application's own, beside the mapping file.
set(KORVANE_ICON_THEME_DIR "/usr/share/icons/Adwaita/scalable"
  CACHE PATH "Scalable directory of the icon theme the symbol icons come from")

function(korvane_embed_symbol_icons target map_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map_file})
  file(STRINGS ${map_file} lines)
  set(entries "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "${map_file}: cannot read the line '${line}'")
    endif()
    set(symbol ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    if(path MATCHES "^\\./")
      # A drawing of the application's own, beside the mapping file.
      get_filename_component(map_dir ${map_file} DIRECTORY)
      string(SUBSTRING "${path}" 2 -1 own)
      set(svg ${map_dir}/${own})
      if(NOT EXISTS ${svg})
        message(FATAL_ERROR "${map_file}: ${symbol} names ${svg}, which is missing")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
    else()
      set(svg ${KORVANE_ICON_THEME_DIR}/${path})
      if(NOT EXISTS ${svg})
        message(FATAL_ERROR "${map_file}: ${symbol} names ${svg}, which is not installed (adwaita-icon-theme)")
      endif()
    endif()
    string(APPEND entries "    <file alias=\"${symbol}.svg\">${svg}</file>\n")
    math(EXPR count "${count} + 1")
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/korvane_symbols.qrc)
  set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/korvane/symbols\">\n${entries}  </qresource>\n</RCC>\n")
  # Rewritten only when it changes, so a re-configure does not rebuild it.
  file(CONFIGURE OUTPUT ${qrc} CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE ${qrc})
  message(STATUS "Symbol icons: ${count} embedded from ${KORVANE_ICON_THEME_DIR}")
endfunction()
