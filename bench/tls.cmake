# TLS write benchmark: a frame written to N connections in turn, against
# the library's own TLS layer (see README.md, "TLS against plain TCP").
find_package(benchmark REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# The certificate comes from the TLS tests' helper, which needs only OpenSSL.
add_executable(tls_record_bench tls_record_bench.cpp
  ${PROJECT_SOURCE_DIR}/rtsp/tests/tls_certificate.cpp)
target_include_directories(tls_record_bench PRIVATE ${PROJECT_SOURCE_DIR}/rtsp/tests)
target_link_libraries(tls_record_bench PRIVATE rtspserver_tls rtspserver_runtime
  benchmark::benchmark OpenSSL::SSL OpenSSL::Crypto)
nomvex_warnings(tls_record_bench)
