# libFuzzer targets of the RTP packetizers and the JPEG header scan.
nomvex_fuzzer(rtp_jpeg_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_jpeg_fuzz.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_jpeg)

# H.265 packets are checked by the tests' depacketizer; the send path's
# random-access checks (pure) are compiled straight in.
nomvex_fuzzer(rtp_packetizer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_packetizer_fuzz.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rtp_h265_depacketize.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/delivery/random_access.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_packetizer)
target_include_directories(rtp_packetizer_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/src)
