/*
 * Settles the address and CA file once, at construction, and owns the client built from them for
 * as long as the route lives.
 */
#include "app/window/ServicesRoute.h"

#include "client/services/HttpSessionServices.h"
#include "core/platform/ISettings.h"

namespace talver {

// An address given as an empty string still beats the stored one, so that run has no services.
ServicesRoute::ServicesRoute(const ISettings& settings, std::optional<std::string> address,
                             std::optional<std::string> caFile)
    : address_(address ? *address : settings.Get(ADDRESS_KEY).value_or("")),
      caFile_(caFile ? *caFile : settings.Get(CA_FILE_KEY).value_or("")) {
    if (!address_.empty()) services_ = std::make_unique<HttpSessionServices>(address_, caFile_);
}

ServicesRoute::~ServicesRoute() = default;

ISessionServices* ServicesRoute::Services() {
    return services_.get();
}

}  // namespace talver
