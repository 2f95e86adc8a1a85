#pragma once
// Which addresses tracker calls may connect to. A tracker's address is whatever a signed-in user types, so
// by default calls go only to public addresses: never to this machine or the networks around it, which a
// user could otherwise probe or reach through the service. Refused by default: loopback, unspecified,
// private (10/8, 172.16/12, 192.168/16, fc00::/7), carrier-grade NAT (100.64/10), link-local, multicast and
// broadcast, documentation, benchmarking and reserved ranges, and IPv6 forms that carry one of those IPv4
// addresses (mapped ::ffff:0:0/96, compatible ::/96, NAT64 64:ff9b::/96, 6to4 2002::/16).
//
// The operator allows more: host names (any address they resolve to), addresses and CIDR networks, such as
// a company Redmine on the LAN. The check is made on the address each connection is about to use, after
// resolution, so a name that resolves once to a public address and then to a private one cannot slip past.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace orvella::trackers::redmine {

class AddressPolicy {
 public:
  // Public addresses only.
  AddressPolicy() = default;
  // Public addresses and these entries: "redmine.lan", "10.1.2.3", "10.0.0.0/8", "fd00::/8", "[::1]".
  // Throws std::invalid_argument naming an entry that is none of these.
  static AddressPolicy allowing(const std::vector<std::string>& entries);

  // Whether every address of the host (as normalHost writes it) may be called: the operator named it.
  bool allowsHost(std::string_view host) const;
  // Whether a connection may go to this address (IPv4 or IPv6; anything else is refused).
  bool allowsAddress(const sockaddr* address) const;

 private:
  struct Network {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 as ::ffff:a.b.c.d
    int prefix = 0;                        // in bits of the 128
  };
  std::vector<Network> networks_;
  std::vector<std::string> hosts_;
};

// One spelling per host, so that limits and allowances keyed by host see one server however a URL writes
// it: lower case, percent escapes and trailing dots gone, IPv4 numbers in dotted decimal ("2130706433",
// "0x7f.1" and "127.0.0.1" alike), IPv6 in its shortest form without brackets (an IPv4-mapped one as its
// IPv4 address).
std::string normalHost(std::string_view host);

}  // namespace orvella::trackers::redmine
