# Installs "ZEM Setup.ini" into a game folder. A file already there keeps the
# player's choices (interface language, logo rotation); the texts are new.
# Variables: SRC (the shipped file), DEST (the folder).
set(target "${DEST}/ZEM Setup.ini")
file(READ "${SRC}" new_text)
if(EXISTS "${target}")
  file(READ "${target}" old_text)
  foreach(key "Language" "Random.Clock" "Random.Image")
    string(REPLACE "." "\\." key_re "${key}")
    string(REGEX MATCH "(^|\n)${key_re}[ \t]*=[^\r\n]*" old_line "${old_text}")
    if(old_line)
      string(REGEX REPLACE "^\n" "" old_line "${old_line}")
      string(REGEX REPLACE "(^|\n)${key_re}[ \t]*=[^\r\n]*" "\\1${old_line}" new_text "${new_text}")
    endif()
  endforeach()
endif()
file(WRITE "${target}.new" "${new_text}")
file(RENAME "${target}.new" "${target}")
message(STATUS "Installing: ${target}")
