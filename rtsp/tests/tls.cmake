# TLS: the layer on its own (contexts, handshakes, records written whole
# and in order), then servers with TLS listeners driven by a TLS client.
set(tls_util ${CMAKE_CURRENT_LIST_DIR}/tls_test_util.cpp ${CMAKE_CURRENT_LIST_DIR}/tls_certificate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp)
nomvex_gtest(tls_stream_test LABEL unit TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tls_stream_test.cpp ${tls_util}
  LIBS rtspserver_for_tests OpenSSL::SSL)
nomvex_gtest(conn_tls_test LABEL integration TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_tls_test.cpp ${tls_util} LIBS rtspserver OpenSSL::SSL)
