# libFuzzer targets of the RTP packetizers and the JPEG header scan.
set(rtp_fuzz_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_packet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_jpeg_parse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_h264.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_mpeg4.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_jpeg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_mp2t.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_aac.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rtp_pay_audio.cpp)

nomvex_fuzzer(rtp_jpeg_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_jpeg_fuzz.cpp ${rtp_fuzz_sources}
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_jpeg)
target_include_directories(rtp_jpeg_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

nomvex_fuzzer(rtp_packetizer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_packetizer_fuzz.cpp ${rtp_fuzz_sources}
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtp_packetizer)
target_include_directories(rtp_packetizer_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
