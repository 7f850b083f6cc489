# Writes the GResource manifest of a folder at build time, so that every file
# in it (also files added since the last configure) is embedded.
#   -DSRC=<folder> -DPREFIX=<resource prefix> -DOUT=<manifest.xml> -DSTAMP=<stamp file>
# The manifest and the stamp (names, sizes and times of the files) are rewritten
# only when they change, so an unchanged folder rebuilds nothing.
file(GLOB_RECURSE files RELATIVE "${SRC}" LIST_DIRECTORIES false "${SRC}/*")
list(FILTER files EXCLUDE REGEX "(^|/)\\.")  # hidden files and folders
list(SORT files)

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIX}\">\n")
set(stamp "")
foreach(f IN LISTS files)
  set(name "${f}")
  string(REPLACE "&" "&amp;" name "${name}")
  string(REPLACE "<" "&lt;" name "${name}")
  string(REPLACE ">" "&gt;" name "${name}")
  string(APPEND xml "    <file>${name}</file>\n")
  file(SIZE "${SRC}/${f}" size)
  file(TIMESTAMP "${SRC}/${f}" time "%Y%m%d%H%M%S" UTC)
  string(APPEND stamp "${f} ${size} ${time}\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")

function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

write_if_changed("${OUT}" "${xml}")
write_if_changed("${STAMP}" "${stamp}")
