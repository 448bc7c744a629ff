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

# H.265 decoded picture for picture as the file decodes (ffmpeg and
# GStreamer over UDP, TCP and the HTTP tunnel), and a player joining seconds
# into the stream that starts at an IRAP picture without decoder errors.
set(h265_script ${CMAKE_CURRENT_LIST_DIR}/h265_interop_test.sh)
foreach(client ffmpeg gstreamer late-joiner)
  string(REPLACE "-" "_" client_name ${client})
  add_test(NAME rtp_interop_h265_${client_name}
    COMMAND ${h265_script} $<TARGET_FILE:rtsp-file-streamer> ${client})
  set_tests_properties(rtp_interop_h265_${client_name} PROPERTIES
    LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# IPv6: ffprobe and GStreamer on rtsp://[::1]:PORT over UDP, TCP and the
# tunnel, the server on ::1 alone or on both families (then an IPv4 viewer
# too); ffprobe's trace checks the description and Transport lines.
set(ipv6_script ${CMAKE_CURRENT_LIST_DIR}/ipv6_interop_test.sh)
foreach(client ffprobe gstreamer)
  foreach(listen ::1 both)
    string(REPLACE "::1" "ipv6" listen_name ${listen})
    add_test(NAME rtp_interop_ipv6_${client}_${listen_name}
      COMMAND ${ipv6_script} $<TARGET_FILE:rtsp-file-streamer> ${client} ${listen})
    set_tests_properties(rtp_interop_ipv6_${client}_${listen_name} PROPERTIES
      LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()

# Motion JPEG colour: decoded chroma per quadrant against the source clip.
set(chroma_script ${CMAKE_CURRENT_LIST_DIR}/mjpeg_chroma_test.sh)
foreach(client ffmpeg gstreamer)
  add_test(NAME rtp_interop_${client}_mjpeg_chroma
    COMMAND ${chroma_script} $<TARGET_FILE:rtsp-file-streamer> ${client})
  set_tests_properties(rtp_interop_${client}_mjpeg_chroma PROPERTIES LABELS interop TIMEOUT 120)
endforeach()

# Players joining a multicast session, inside a network namespace of the
# test's own (skipped where none can be created).
set(netns_run ${PROJECT_SOURCE_DIR}/rtsp/tests/conn_netns_run.sh)
set(multicast_script ${CMAKE_CURRENT_LIST_DIR}/multicast_interop_test.sh)
foreach(client ffmpeg gstreamer gstreamer-udp)
  foreach(layout h264 h264+aac)
    string(REPLACE "+" "_" layout_name ${layout})
    set(name rtp_interop_multicast_${client}_${layout_name})
    add_test(NAME ${name}
      COMMAND sh ${netns_run} ${multicast_script} $<TARGET_FILE:rtsp-file-streamer> ${client} ${layout})
    set_tests_properties(${name} PROPERTIES LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()
# An IPv6 group (ff15::efc0:42) announced on ::1. Its description names
# the group, so GStreamer only ever asks for it (told to use unicast UDP
# alone it gives up: there is no gstreamer-udp case here); left to choose,
# it joins.
foreach(client ffmpeg gstreamer gstreamer-any)
  string(REPLACE "-" "_" client_name ${client})
  set(name rtp_interop_multicast_ipv6_${client_name}_h264)
  add_test(NAME ${name}
    COMMAND sh ${netns_run} ${multicast_script} $<TARGET_FILE:rtsp-file-streamer> ${client} h264
      ipv6)
  set_tests_properties(${name} PROPERTIES LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# RTSP over TLS with a certificate made by `openssl req`: ffmpeg (rtsps://
# and the tunnel over TLS), GStreamer (rtsps:// over TCP, its fallback from
# UDP after a 461, the tunnel over TLS), and a certificate reload while
# ffmpeg plays.
set(tls_script ${CMAKE_CURRENT_LIST_DIR}/tls_interop_test.sh)
foreach(client ffmpeg gstreamer reload)
  add_test(NAME rtp_interop_tls_${client}
    COMMAND ${tls_script} $<TARGET_FILE:rtsp-file-streamer> ${client})
  set_tests_properties(rtp_interop_tls_${client} PROPERTIES
    LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# Access control with real players: the right password decodes, with the
# scheme expected; a wrong one gets no picture, a 401, a logged refusal and
# a closed connection. Plain rows: Digest over UDP, TCP and the tunnel. TLS
# rows: Digest and Basic over rtsps:// and the tunnel over TLS, Basic alone
# refused on the plain ports, SHA-256 alone (which neither player speaks).
# Two cases per player, each well within its time limit.
set(auth_script ${CMAKE_CURRENT_LIST_DIR}/auth_interop_test.sh)
foreach(client ffmpeg gstreamer)
  foreach(rows plain tls)
    set(name rtsp_auth_interop_${client})
    if(rows STREQUAL tls)
      set(name rtsp_auth_interop_tls_${client})
    endif()
    add_test(NAME ${name}
      COMMAND ${auth_script} $<TARGET_FILE:rtsp-file-streamer> ${client} ${rows})
    set_tests_properties(${name} PROPERTIES LABELS interop TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()

# IPv6, TLS and logins together: a player on ::1 logs in over rtsps:// and
# over the tunnel's TLS port of a server on both families.
set(ipv6_tls_script ${CMAKE_CURRENT_LIST_DIR}/ipv6_tls_login_test.sh)
foreach(client ffmpeg gstreamer)
  add_test(NAME rtsp_ipv6_tls_login_${client}
    COMMAND ${ipv6_tls_script} $<TARGET_FILE:rtsp-file-streamer> ${client})
  set_tests_properties(rtsp_ipv6_tls_login_${client} PROPERTIES
    LABELS interop TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
