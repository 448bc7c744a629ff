# Authentication: pure, its sources compiled straight into the test.
if(rtsp_auth)
  nomvex_gtest(auth_test LABEL unit TIMEOUT 60
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_parse_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_digest_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/auth_nonce_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_verify_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/auth_users_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_lockout_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/auth_players_test.cpp
            ${auth_sources}
    LIBS OpenSSL::Crypto)
  target_include_directories(auth_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
