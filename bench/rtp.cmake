# RTP benchmarks: packetizer throughput, and the fan-out load tools (see
# README.md): the RTSP load generator and the raw sendmmsg floor.
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
set(rtsp_dir ${CMAKE_SOURCE_DIR}/rtsp)
add_executable(rtp_packetizer_bench rtp_packetizer_bench.cpp
  ${rtsp_dir}/src/rtp_packet.cpp ${rtsp_dir}/src/rtp_jpeg_parse.cpp
  ${rtsp_dir}/src/rtp_pay_h264.cpp ${rtsp_dir}/src/rtp_pay_mpeg4.cpp
  ${rtsp_dir}/src/rtp_pay_jpeg.cpp ${rtsp_dir}/src/rtp_pay_mp2t.cpp
  ${rtsp_dir}/src/rtp_pay_aac.cpp ${rtsp_dir}/src/rtp_pay_audio.cpp)
target_include_directories(rtp_packetizer_bench PRIVATE ${rtsp_dir}/src)
target_link_libraries(rtp_packetizer_bench PRIVATE benchmark::benchmark)
nomvex_warnings(rtp_packetizer_bench)

add_executable(rtsp-load fanout/rtsp_load.cpp)
target_link_libraries(rtsp-load PRIVATE Threads::Threads)
nomvex_warnings(rtsp-load)

add_executable(rtp-sendmmsg-floor fanout/sendmmsg_floor.c)
nomvex_warnings(rtp-sendmmsg-floor)
