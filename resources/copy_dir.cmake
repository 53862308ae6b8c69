# Copies the files of SRC that match PATTERN into DST (no error when SRC is missing).
if(EXISTS "${SRC}")
  file(GLOB files "${SRC}/${PATTERN}")
  foreach(f ${files})
    if(NOT IS_DIRECTORY "${f}")
      file(COPY "${f}" DESTINATION "${DST}")
    endif()
  endforeach()
endif()
