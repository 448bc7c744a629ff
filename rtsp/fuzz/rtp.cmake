# libFuzzer targets of the RTP packetizers and the JPEG header scan.
nomvex_fuzzer(rtp_jpeg_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_jpeg_fuzz.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_jpeg)

nomvex_fuzzer(rtp_packetizer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_packetizer_fuzz.cpp
  LIBS rtspserver_rtp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_packetizer)
