# The RTSP-over-HTTP tunnel, driven by raw sockets over 127.0.0.1.
nomvex_gtest(http_tunnel_test LABEL integration TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_tunnel_test.cpp ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver)

# Real tunnelling clients (ffmpeg, GStreamer) decoding H.264 from the
# file streamer through the tunnel (the streamer is built with the tools).
if(BUILD_TOOLS)
  foreach(client ffmpeg gstreamer)
    add_test(NAME http_interop_${client}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/http_interop.sh $<TARGET_FILE:rtsp-file-streamer> ${client})
    set_tests_properties(http_interop_${client} PROPERTIES LABELS interop TIMEOUT 90 SKIP_RETURN_CODE 77)
  endforeach()
endif()
