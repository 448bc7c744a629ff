# libFuzzer targets of the RTP packetizers and the JPEG header scan.
nomvex_fuzzer(rtp_jpeg_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_jpeg_fuzz.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_jpeg)

# H.265 packets are checked by the tests' depacketizer.
nomvex_fuzzer(rtp_packetizer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_packetizer_fuzz.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rtp_h265_depacketize.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_packetizer)
target_include_directories(rtp_packetizer_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
