# cmake -DTS_FILES="a.ts;b.ts" [-DSTAMP=file] -P YantoCheckTranslations.cmake
# Fails when a translation source still holds a text nobody translated: an
# entry lupdate marked unfinished, or an empty translation.
foreach(ts IN LISTS TS_FILES)
  file(READ ${ts} content)
  string(REGEX MATCHALL "<translation type=\"unfinished\"" unfinished "${content}")
  string(REGEX MATCHALL "<translation>[ \t\r\n]*</translation>|<translation/>" empty "${content}")
  list(LENGTH unfinished n_unfinished)
  list(LENGTH empty n_empty)
  if(n_unfinished GREATER 0 OR n_empty GREATER 0)
    message(FATAL_ERROR "${ts}: ${n_unfinished} unfinished and ${n_empty} empty translations; "
                        "translate them (Qt Linguist or by hand) before building")
  endif()
endforeach()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
