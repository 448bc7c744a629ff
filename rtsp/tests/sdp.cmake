# SDP generation and the codec configuration helpers.
nomvex_gtest(sdp_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdp_test.cpp LIBS rtspserver)

# The H.265 fmtp parameters: pure, compiled straight in (the library keeps
# them hidden); the Base64 writer comes from the library.
nomvex_gtest(sdp_h265_config_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdp_h265_config_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/sdp/h265_config.cpp
  LIBS rtspserver)
target_include_directories(sdp_h265_config_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
