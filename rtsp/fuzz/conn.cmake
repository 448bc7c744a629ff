# libFuzzer targets of the connection reader, the RTCP receive queue and
# the SDP codec helpers. They reach internal functions, so the library's
# sources are compiled in, instrumented for coverage.
add_library(rtspconn_fuzz_lib STATIC EXCLUDE_FROM_ALL ${lib_sources})
target_include_directories(rtspconn_fuzz_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(rtspconn_fuzz_lib PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
find_package(Threads REQUIRED)
target_link_libraries(rtspconn_fuzz_lib PUBLIC rtspserver_rtp Threads::Threads rt)

nomvex_fuzzer(conn_reader_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_reader_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/conn_reader)
nomvex_fuzzer(rtcp_packet_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_packet_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtcp_packet)
nomvex_fuzzer(sdp_config_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdp_config_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sdp_config)
