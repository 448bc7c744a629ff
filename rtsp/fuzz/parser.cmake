# libFuzzer target for the request parser and the URL element parser.
nomvex_fuzzer(rtsp_parser_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp
  LIBS rtspserver
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/parser)
