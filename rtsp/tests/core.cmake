# Unit tests of the runtime services, the registry and the RTSP messages.
nomvex_gtest(rtsp_core_runtime_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_runtime_test.cpp
  LIBS rtspserver)
target_include_directories(rtsp_core_runtime_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

nomvex_gtest(rtsp_core_message_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_message_test.cpp
  LIBS rtspserver)

nomvex_gtest(rtsp_core_registry_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_registry_test.cpp
  LIBS rtspserver)
target_include_directories(rtsp_core_registry_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

nomvex_gtest(rtsp_core_server_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_server_test.cpp
  LIBS rtspserver)
