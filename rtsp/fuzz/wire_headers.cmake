# libFuzzer target of the RTSP header readers and writers: pure, their
# sources compiled straight in.
set(wire_headers_fuzz_sources range.cpp session.cpp text.cpp transport.cpp)
list(TRANSFORM wire_headers_fuzz_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/wire/headers/)
nomvex_fuzzer(wire_headers_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire_headers_fuzz.cpp ${wire_headers_fuzz_sources}
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/wire_headers)
target_include_directories(wire_headers_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
