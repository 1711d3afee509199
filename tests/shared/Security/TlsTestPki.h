#pragma once
// A small certification authority made with the openssl command line in a
// fresh temporary folder: the CA, a server certificate, a good and a revoked
// client certificate, a revocation list in PEM and DER, and one whose next
// update lies in the past. Also a loopback TLS server on a port of the
// system's choosing that accepts one connection, and a runner for
// `openssl s_client`.

#include "platform/ProcessSpawn.h"
#include "shared/Security/openssl_unique_ptr.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tlstest {

inline constexpr const char* kOpenSsl = "/usr/bin/openssl";

// Runs the openssl command line with the arguments; true on exit status 0.
inline bool openssl(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<std::string> argv{kOpenSsl};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int exitCode = -1;
    return platform::runProgram(argv, exitCode, output) == 0 && exitCode == 0;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() : path(testsupport::makeTempDir("quillmar-tls-")) {}
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }

    const std::string path;
};

class TestPki {
public:
    TestPki()
    {
        ok = !folder.path.empty() && makeAuthority() && makeSelfSigned() && issue("server", "localhost") && issue("client", "Good Client") &&
             issue("revoked", "Revoked Client") &&
             openssl({"ca", "-batch", "-config", config(), "-revoke", file("revoked.pem"), "-crl_reason", "keyCompromise"}) &&
             openssl({"ca", "-batch", "-config", config(), "-gencrl", "-out", file("crl.pem")}) &&
             openssl({"crl", "-in", file("crl.pem"), "-outform", "DER", "-out", file("crl.der")}) &&
             openssl({"ca", "-batch", "-config", config(), "-gencrl", "-crl_lastupdate", "20200101000000Z",
                      "-crl_nextupdate", "20200102000000Z", "-out", file("expired-crl.pem")});
        if (ok) {
            // The CA certificate with its revocation list in one file: the
            // store then holds the list without any revocation flags.
            writeFile(file("ca-with-crl.pem"), readFile(file("ca.pem")) + readFile(file("crl.pem")));
            writeFile(file("ca-with-expired-crl.pem"), readFile(file("ca.pem")) + readFile(file("expired-crl.pem")));
        }
    }

    std::string file(const std::string& name) const { return folder.file(name); }

    // One more certificate of the CA with the given validity
    // (YYYYMMDDHHMMSSZ), written to <name>.pem.
    bool issueWithDates(const std::string& name, const std::string& commonName, const std::string& start,
                        const std::string& end)
    {
        return openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        file(name + ".key"), "-out", file(name + ".csr"), "-subj", "/CN=" + commonName}) &&
               openssl({"ca", "-batch", "-config", config(), "-notext", "-startdate", start, "-enddate", end, "-in",
                        file(name + ".csr"), "-out", file(name + ".pem")});
    }

    std::wstring wide(const std::string& name) const
    {
        const std::string path = file(name);
        return std::wstring(path.begin(), path.end());
    }

    bool ok = false;

private:
    std::string config() const { return file("ca.cnf"); }

    bool makeAuthority()
    {
        const std::string& dir = folder.path;
        std::filesystem::create_directories(dir + "/newcerts");
        writeFile(dir + "/index.txt", "");
        writeFile(dir + "/serial", "1000\n");
        writeFile(dir + "/crlnumber", "1000\n");
        writeFile(config(), "[ ca ]\n"
                            "default_ca = test_ca\n"
                            "[ test_ca ]\n"
                            "dir = " + dir + "\n"
                            "database = $dir/index.txt\n"
                            "new_certs_dir = $dir/newcerts\n"
                            "certificate = $dir/ca.pem\n"
                            "private_key = $dir/ca.key\n"
                            "serial = $dir/serial\n"
                            "crlnumber = $dir/crlnumber\n"
                            "default_md = sha256\n"
                            "default_days = 30\n"
                            "default_crl_days = 30\n"
                            "policy = any_name\n"
                            "unique_subject = no\n"
                            "x509_extensions = leaf\n"
                            "[ any_name ]\n"
                            "commonName = supplied\n"
                            "[ leaf ]\n"
                            "basicConstraints = CA:FALSE\n"
                            "keyUsage = digitalSignature, keyEncipherment\n"
                            "extendedKeyUsage = serverAuth, clientAuth\n"
                            "[ req ]\n"
                            "distinguished_name = req_name\n"
                            "prompt = no\n"
                            "x509_extensions = authority\n"
                            "[ req_name ]\n"
                            "CN = Quillmar Test CA\n"
                            "[ authority ]\n"
                            "basicConstraints = critical, CA:TRUE\n"
                            "keyUsage = critical, keyCertSign, cRLSign\n"
                            "subjectKeyIdentifier = hash\n");
        return openssl({"req", "-x509", "-config", config(), "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "30"});
    }

    // selfsigned.pem / .key: a self-signed end-entity certificate.
    bool makeSelfSigned()
    {
        return openssl({"req", "-x509", "-config", config(), "-extensions", "leaf", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=localhost", "-keyout", file("selfsigned.key"),
                        "-out", file("selfsigned.pem"), "-days", "30"});
    }

    bool issue(const std::string& name, const std::string& commonName)
    {
        return openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        file(name + ".key"), "-out", file(name + ".csr"), "-subj", "/CN=" + commonName}) &&
               openssl({"ca", "-batch", "-config", config(), "-notext", "-in", file(name + ".csr"), "-out",
                        file(name + ".pem")});
    }

    TempFolder folder;
};

// The first certificate of a PEM file.
inline openssl_unique_ptr<X509> readCertificate(const std::string& path)
{
    openssl_unique_ptr<BIO> in(BIO_new_file(path.c_str(), "rb"));
    return openssl_unique_ptr<X509>(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

// A key pair read straight from PEM files (certificate, key, optional chain).
inline std::unique_ptr<CSSLKeyPair> readKeyPair(const std::string& certificate, const std::string& key,
                                                const std::vector<std::string>& chain = {})
{
    openssl_unique_ptr<BIO> keyIn(BIO_new_file(key.c_str(), "rb"));
    openssl_unique_ptr<EVP_PKEY> privateKey(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
    X509StackOwner chainCerts(sk_X509_new_null());
    for (const std::string& path : chain)
        sk_X509_push(chainCerts.get(), readCertificate(path).release());
    return std::make_unique<CSSLKeyPair>(std::move(privateKey), readCertificate(certificate), std::move(chainCerts));
}

// Outcome of the one connection a LoopbackTlsServer serves.
struct ServerHandshake {
    bool accepted = false;
    std::string protocol;    // e.g. "TLSv1.3" when accepted
    std::string peerSubject; // the client certificate's common name, if any
};

// Listens on 127.0.0.1 at a port the system picks, accepts one connection
// on the context, completes the TLS handshake and reads until the peer
// closes.
class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(SSL_CTX* context)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        result = std::async(std::launch::async, [this, context] { return serveOne(context); });
    }
    ~LoopbackTlsServer()
    {
        if (result.valid())
            result.wait();
        if (listener >= 0)
            ::close(listener);
    }
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    int getPort() const { return port; }
    ServerHandshake wait() { return result.valid() ? result.get() : ServerHandshake{}; }

private:
    ServerHandshake serveOne(SSL_CTX* context)
    {
        ServerHandshake outcome;
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1)
            return outcome;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return outcome;
        timeval timeout{10, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        openssl_unique_ptr<SSL> tls(SSL_new(context));
        if (tls && SSL_set_fd(tls.get(), connection) == 1 && SSL_accept(tls.get()) == 1) {
            outcome.accepted = true;
            outcome.protocol = SSL_get_version(tls.get());
            if (openssl_unique_ptr<X509> peer(SSL_get1_peer_certificate(tls.get())); peer) {
                char name[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(peer.get()), NID_commonName, name, sizeof(name));
                outcome.peerSubject = name;
            }
            char buffer[256];
            while (SSL_read(tls.get(), buffer, sizeof(buffer)) > 0) {
            }
            SSL_shutdown(tls.get());
        }
        ERR_clear_error();
        tls.reset();
        ::close(connection);
        return outcome;
    }

    int listener = -1;
    int port = 0;
    std::future<ServerHandshake> result;
};

// Runs `openssl s_client` against the port with the extra arguments; its
// standard output is returned in output.
inline bool runClient(int port, const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<std::string> all{"s_client", "-connect", "127.0.0.1:" + std::to_string(port)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return openssl(all, output);
}

} // namespace tlstest
