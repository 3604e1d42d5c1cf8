/*
 * Settles which certificate and key to serve with: files named in the settings win over the
 * self-signed directory.
 */
#include "services/app/TlsFiles.h"

#include <filesystem>

#include "services/app/SelfSignedCertificates.h"

namespace talver::services {

TlsFiles PrepareTlsFiles(const ServicesConfig& config) {
    if (!config.tls_cert.empty()) {
        return {config.tls_cert, config.tls_key};
    }
    if (config.self_signed_dir.empty()) {
        throw ConfigError(
            "a certificate is needed: --tls-cert FILE --tls-key FILE, or --self-signed DIR");
    }
    namespace fs = std::filesystem;
    fs::path dir(config.self_signed_dir);
    TlsFiles files{(dir / "server.pem").string(), (dir / "server.key").string()};
    // One missing file replaces the whole set, because the CA's key is not kept to sign with
    // again. Losing only server.key therefore also changes ca.pem, which devices must then be
    // given anew.
    if (!fs::exists(dir / "ca.pem") || !fs::exists(files.cert_file) ||
        !fs::exists(files.key_file)) {
        WriteSelfSignedCertificates(dir.string());
    }
    return files;
}

}  // namespace talver::services
