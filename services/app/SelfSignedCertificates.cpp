/*
 * Makes a fresh local CA and a server certificate signed by it, then writes them as PEM files.
 * Both certificates are made before any file is opened, so a failure there leaves existing files
 * untouched. The CA's private key is not written, so each run brings a new CA and devices need the
 * new ca.pem.
 */
#include "services/app/SelfSignedCertificates.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include "net/dtls/CertificateMaker.h"

namespace talver::services {
namespace {

// Lets unique_ptr close the file on every way out, including a throw from Check; it is not called
// for a null file.
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("--self-signed: cannot " + what);
}

// Writes `text` to `path`, which gets `mode` before anything is written into it.
void WriteFile(const std::filesystem::path& path, int mode, const std::string& text) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    Check(file != nullptr, "write " + path.string());
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
    Check(std::fwrite(text.data(), 1, text.size(), file.get()) == text.size(),
          "write " + path.string());
}

net::CertificateRequest Local(const char* common_name, bool ca) {
    net::CertificateRequest request;
    request.common_name = common_name;
    request.organization = "Talver local";
    request.ca = ca;
    // Clients match the host they connect to against these names; the CA serves no host and needs
    // none.
    if (!ca) request.alt_names = "DNS:localhost,IP:127.0.0.1";
    return request;  // valid from an hour ago, for ten years
}

// Returns the local CA and the server certificate it signs.
std::pair<net::PemPair, net::PemPair> MakeCertificates() {
    try {
        net::PemPair ca = net::MakeCertificate(Local("Talver local CA", true));
        net::PemPair server = net::MakeCertificate(Local("localhost", false), &ca);
        return {std::move(ca), std::move(server)};
    } catch (const std::runtime_error& e) {
        // Adds the option's name, so these errors read like those from Check.
        throw std::runtime_error(std::string("--self-signed: ") + e.what());
    }
}

}  // namespace

void WriteSelfSignedCertificates(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    const auto [ca, server] = MakeCertificates();
    WriteFile(fs::path(dir) / "server.key", 0600, server.key);
    WriteFile(fs::path(dir) / "server.pem", 0644, server.certificate);
    WriteFile(fs::path(dir) / "ca.pem", 0644, ca.certificate);
}

}  // namespace talver::services
