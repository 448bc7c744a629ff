// Self-signed certificates made at run time, for the tests and benchmarks
// of TLS (OpenSSL alone, no test framework).
#pragma once

#include <string>

namespace tlstest {

// PEM files of a fresh self-signed certificate (P-256 key) whose subject
// and issuer are CN=`commonName`, in a directory of their own that goes
// with the object. Throws std::runtime_error when they cannot be made.
class Certificate {
public:
    explicit Certificate(const std::string& commonName);
    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    const std::string& cert() const { return cert_; }
    const std::string& key() const { return key_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_, cert_, key_;
};

}  // namespace tlstest
