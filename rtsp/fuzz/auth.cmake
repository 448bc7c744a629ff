# libFuzzer target of the Authorization parser, the Digest and Basic
# verifier and the users-file loader; the auth sources are compiled in.
if(rtsp_auth)
  nomvex_fuzzer(auth_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_fuzz.cpp ${auth_sources}
    LIBS OpenSSL::Crypto
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/auth)
  target_include_directories(auth_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
