# Builds the music font Notane11 into the build tree with fontforge, from LilyPond's Emmentaler and
# Liberation Sans Bold. Sets QV_MUSIC_FONT to the font's path, or to "" when a tool or a source
# font is missing (the build goes on; tests that need the font skip).
find_program(QV_FONTFORGE fontforge)
file(GLOB _emmentaler /usr/share/lilypond/*/fonts/otf/emmentaler-20.otf)
# Liberation 2 first, as the Qt font library takes it: the font does not change when Liberation 1
# is installed beside it.
file(GLOB _sans_bold /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf)
if(NOT _sans_bold)
  file(GLOB _sans_bold /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf)
endif()
set(QV_MUSIC_FONT "")
if(QV_FONTFORGE AND _emmentaler AND _sans_bold)
  list(GET _emmentaler -1 _emmentaler)
  list(GET _sans_bold 0 _sans_bold)
  set(QV_MUSIC_FONT ${PROJECT_BINARY_DIR}/fonts/Notane11.otf)
  set(_script ${PROJECT_SOURCE_DIR}/scripts/make-font.py)
  add_custom_command(
    OUTPUT ${QV_MUSIC_FONT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1700000000
            ${QV_FONTFORGE} -quiet -lang=py -script ${_script} ${QV_MUSIC_FONT} ${_emmentaler} ${_sans_bold}
    DEPENDS ${_script}
    COMMENT "Building the music font Notane11"
    VERBATIM)
  add_custom_target(qv_music_font ALL DEPENDS ${QV_MUSIC_FONT})
else()
  message(STATUS "Music font not built: needs fontforge, lilypond-fonts and fonts-liberation2")
endif()
