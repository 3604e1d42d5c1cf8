#pragma once
// The certificate and key files the API and the relay serve with.

#include <string>

#include "services/config/ServicesConfig.h"

namespace talver::services {

struct TlsFiles {
    std::string cert_file;  // PEM certificate chain, empty when none
    std::string key_file;   // PEM private key, empty when none
};

// Returns the files of --tls-cert/--tls-key, or those --self-signed DIR names after writing
// them (a set already there is kept, so that devices trusting its ca.pem go on trusting it).
// Throws ConfigError when neither is given, std::exception when writing fails.
TlsFiles PrepareTlsFiles(const ServicesConfig& config);

}  // namespace talver::services
