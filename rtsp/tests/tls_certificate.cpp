/*
 * Builds a self-signed certificate in memory, writes it and its key as PEM files into a new
 * temporary directory, and deletes all three with the object. Failures to create the directory,
 * sign or write a file are thrown as std::runtime_error.
 */
#include "tls_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tlstest {
namespace {

// Writes the certificate if there is one, otherwise the key; callers pass null for the other.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    const bool ok = cert != nullptr
                        ? PEM_write_X509(f, cert) == 1
                        : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    if (!ok) throw std::runtime_error("cannot write PEM to " + path);
}

}  // namespace

Certificate::Certificate(const std::string& commonName) {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char dir[] = "/tmp/rtsp-tls-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    cert_ = dir_ + "/cert.pem";
    key_ = dir_ + "/key.pem";
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // The field counts from zero: 2 means X.509 v3.
    X509_set_version(x, 2);
    // The shift keeps the serial within 63 bits.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Copies the name, so the CN must already be in it.
    X509_set_issuer_name(x, name);
    const bool signedOk = X509_sign(x, key, EVP_sha256()) > 0;
    if (signedOk) {
        WritePem(cert_, x, nullptr);
        WritePem(key_, nullptr, key);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    if (!signedOk) throw std::runtime_error("cannot sign a test certificate");
}

Certificate::~Certificate() {
    std::remove(cert_.c_str());
    std::remove(key_.c_str());
    // rmdir removes only an empty directory, so the files go first.
    rmdir(dir_.c_str());
}

}  // namespace tlstest
