# libFuzzer target of the tunnel's POST path (Base64 text in, requests
# answered out). It reaches internal functions, so it links the
# instrumented copy of the library's sources made in conn.cmake.
nomvex_fuzzer(http_post_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_post_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/http_post)
