# libFuzzer targets of the connection reader, the RTCP receive queue and
# the SDP codec helpers. They reach internal functions, so the library's
# objects (instrumented for coverage in this build) are linked in whole.
add_library(rtspconn_fuzz_lib STATIC EXCLUDE_FROM_ALL ${all_objects})
target_include_directories(rtspconn_fuzz_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_options(rtspconn_fuzz_lib INTERFACE -fsanitize=address,undefined)
target_link_libraries(rtspconn_fuzz_lib PUBLIC Threads::Threads rt OpenSSL::SSL OpenSSL::Crypto)

nomvex_fuzzer(conn_reader_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_reader_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/conn_reader)
nomvex_fuzzer(rtcp_packet_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_packet_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtcp_packet)
nomvex_fuzzer(sdp_config_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdp_config_fuzz.cpp LIBS rtspconn_fuzz_lib
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sdp_config)
