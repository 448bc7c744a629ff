# rtsp-file-streamer: plays media files through rtspserver in real time.
if(TARGET rtspserver)
  add_library(streamer_media STATIC streamer/media_readers.cpp)
  target_include_directories(streamer_media PUBLIC streamer)
  nomvex_warnings(streamer_media)

  add_executable(rtsp-file-streamer streamer/main.cpp streamer/access.cpp)
  target_link_libraries(rtsp-file-streamer PRIVATE streamer_media rtspserver)
  nomvex_warnings(rtsp-file-streamer)

  if(BUILD_TESTING)
    include(${CMAKE_CURRENT_LIST_DIR}/streamer/tests.cmake)
  endif()
endif()

if(TARGET rtsp-file-streamer)
  install(TARGETS rtsp-file-streamer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT rtsp-file-streamer)
endif()
