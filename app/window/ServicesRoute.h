#pragma once
// The lobby and relay route of the program: the services' address and CA file come from the
// user settings ("ServicesAddress", "ServicesCaFile"); an address or file given for this run
// (the command line) takes their place without being stored. With no address there are no
// services, and only the direct start is offered.

#include <memory>
#include <optional>
#include <string>

namespace talver {

class HttpSessionServices;
class ISessionServices;
class ISettings;

class ServicesRoute {
  public:
    static constexpr const char* ADDRESS_KEY = "ServicesAddress";
    static constexpr const char* CA_FILE_KEY = "ServicesCaFile";

    ServicesRoute(const ISettings& settings, std::optional<std::string> address,
                  std::optional<std::string> caFile);
    ~ServicesRoute();
    ServicesRoute(const ServicesRoute&) = delete;
    ServicesRoute& operator=(const ServicesRoute&) = delete;

    const std::string& Address() const { return address_; }
    const std::string& CaFile() const { return caFile_; }
    // The services client, nullptr when no address is set.
    ISessionServices* Services();

  private:
    std::string address_, caFile_;
    std::unique_ptr<HttpSessionServices> services_;
};

}  // namespace talver
