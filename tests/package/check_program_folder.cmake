# PROGRAM_DIR must hold the program, the theme library, data/db1.mdb (the sample) and ini.ini
# in GBK with CRLF line ends: [配置] 版本=<VERSION> 库版本=15; and not the MARKER of an
# installed folder, so that it keeps its catalogue beside the program.
foreach(name tomeferry SkinH_EL.so data/db1.mdb ini.ini)
  if(NOT EXISTS ${PROGRAM_DIR}/${name})
    message(FATAL_ERROR "${PROGRAM_DIR}/${name} is missing")
  endif()
endforeach()
if(NOT MARKER OR EXISTS ${PROGRAM_DIR}/${MARKER})
  message(FATAL_ERROR "${PROGRAM_DIR} holds the installed folder's marker '${MARKER}'")
endif()
file(SHA256 ${PROGRAM_DIR}/data/db1.mdb built)
file(SHA256 ${SAMPLE} sample)
if(NOT built STREQUAL sample)
  message(FATAL_ERROR "data/db1.mdb is not the sample catalogue")
endif()
file(READ ${PROGRAM_DIR}/ini.ini bytes HEX)
# "[配置]" CRLF "版本=" in GBK, the version (ASCII), CRLF "库版本=15" CRLF.
string(HEX "${VERSION}" version_hex)
set(expected "5bc5e4d6c35d0d0ab0e6b1be3d${version_hex}0d0abfe2b0e6b1be3d31350d0a")
if(NOT VERSION OR NOT bytes STREQUAL expected)
  message(FATAL_ERROR "ini.ini is ${bytes}, expected ${expected}")
endif()
