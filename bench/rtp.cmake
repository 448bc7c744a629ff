# RTP benchmarks: packetizer throughput, and the fan-out load tools (see
# README.md): the RTSP load generator and the raw sendmmsg floor.
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
# The packetizers are the library's own pure RTP objects.
add_executable(rtp_packetizer_bench rtp_packetizer_bench.cpp)
target_link_libraries(rtp_packetizer_bench PRIVATE rtspserver_rtp benchmark::benchmark)
nomvex_warnings(rtp_packetizer_bench)

find_package(OpenSSL 3 REQUIRED)
add_executable(rtsp-load fanout/rtsp_load.cpp common/rtsp_client.cpp)
target_include_directories(rtsp-load PRIVATE common)
target_link_libraries(rtsp-load PRIVATE Threads::Threads OpenSSL::SSL)
nomvex_warnings(rtsp-load)

add_executable(rtp-sendmmsg-floor fanout/sendmmsg_floor.c)
nomvex_warnings(rtp-sendmmsg-floor)
