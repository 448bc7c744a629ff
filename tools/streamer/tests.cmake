# Tests of the file streamer: its media readers, and real clients decoding
# what it serves through the library (label interop).
nomvex_gtest(streamer_media_test LABEL unit TIMEOUT 30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_readers_test.cpp
  LIBS streamer_media)

set(interop_script ${CMAKE_CURRENT_LIST_DIR}/interop_test.sh)
foreach(codec h264 mpeg4 mjpeg ts aac pcma pcmu g726 l16)
  add_test(NAME rtp_interop_ffmpeg_${codec}
    COMMAND ${interop_script} $<TARGET_FILE:rtsp-file-streamer> ${codec} ffmpeg)
  set_tests_properties(rtp_interop_ffmpeg_${codec} PROPERTIES LABELS interop TIMEOUT 120)
endforeach()
foreach(codec h264 aac)
  add_test(NAME rtp_interop_gstreamer_${codec}
    COMMAND ${interop_script} $<TARGET_FILE:rtsp-file-streamer> ${codec} gstreamer)
  set_tests_properties(rtp_interop_gstreamer_${codec} PROPERTIES LABELS interop TIMEOUT 120)
endforeach()

# Motion JPEG colour: decoded chroma per quadrant against the source clip.
set(chroma_script ${CMAKE_CURRENT_LIST_DIR}/mjpeg_chroma_test.sh)
foreach(client ffmpeg gstreamer)
  add_test(NAME rtp_interop_${client}_mjpeg_chroma
    COMMAND ${chroma_script} $<TARGET_FILE:rtsp-file-streamer> ${client})
  set_tests_properties(rtp_interop_${client}_mjpeg_chroma PROPERTIES LABELS interop TIMEOUT 120)
endforeach()
