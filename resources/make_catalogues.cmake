# Builds the compiled-in Qt catalogues under the program's language codes.
# Debian's qt_xx.qm files only point at the module catalogues, so the full
# qtbase_xx.qm catalogue serves for both names. The en_us catalogues are empty.
# The program's own form catalogues come from the .ts files beside this script.

function(copy_catalogue target source)
  if(EXISTS "${QT_TRANSLATIONS_DIR}/${source}")
    configure_file("${QT_TRANSLATIONS_DIR}/${source}" "${OUT}/${target}" COPYONLY)
  else()
    message(FATAL_ERROR "Qt catalogue ${source} not found in ${QT_TRANSLATIONS_DIR}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${OUT}")

copy_catalogue(qt_ar.qm    qtbase_ar.qm)
copy_catalogue(qt_de_de.qm qtbase_de.qm)
copy_catalogue(qt_es_es.qm qtbase_es.qm)
copy_catalogue(qt_fr_fr.qm qtbase_fr.qm)
copy_catalogue(qt_pt_pt.qm qt_pt_PT.qm)
copy_catalogue(qt_ru.qm    qtbase_ru.qm)
copy_catalogue(qt_zh_cn.qm qtbase_zh_CN.qm)
copy_catalogue(qt_zh_tw.qm qtbase_zh_TW.qm)
copy_catalogue(qtbase_de_de.qm qtbase_de.qm)
copy_catalogue(qtbase_es_es.qm qtbase_es.qm)
copy_catalogue(qtbase_fr_fr.qm qtbase_fr.qm)
copy_catalogue(qtbase_ru.qm    qtbase_ru.qm)
copy_catalogue(qtbase_zh_cn.qm qtbase_zh_CN.qm)

# Empty English catalogues.
set(empty_ts "${OUT}/empty_en_us.ts")
file(WRITE "${empty_ts}" "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en_US\"></TS>\n")
foreach(name qt_en_us.qm qtbase_en_us.qm)
  execute_process(COMMAND "${LRELEASE}" -silent "${empty_ts}" -qm "${OUT}/${name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lrelease failed for ${name}")
  endif()
endforeach()
file(REMOVE "${empty_ts}")

# The program's own form catalogues.
file(GLOB form_ts "${SOURCE_DIR}/Tombra_*.ts")
foreach(ts ${form_ts})
  get_filename_component(base "${ts}" NAME_WE)
  execute_process(COMMAND "${LRELEASE}" -silent "${ts}" -qm "${OUT}/${base}.qm" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lrelease failed for ${ts}")
  endif()
endforeach()
