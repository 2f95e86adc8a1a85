/*
 * Decides which addresses outgoing connections may use, and writes hosts in one spelling. Each
 * address is brought into a 16-byte form, compared first with the operator's networks and only
 * then with the built-in internal ranges, so an allowance outranks a built-in refusal. allowing()
 * fills both lists from text, and the two checks only read them. Host names are compared as exact
 * strings, so a host has to pass through normalHost before allowsHost sees it, as the entries do.
 */
#include "trackers/redmine/address_policy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace orvella::trackers::redmine {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

// IPv4 a.b.c.d as ::ffff:a.b.c.d, so that one table and one comparison serve both families.
Bytes mapped(const in_addr& v4) {
  Bytes b{};
  b[10] = b[11] = 0xff;
  std::memcpy(&b[12], &v4, 4);
  return b;
}

bool isMapped(const Bytes& b) {
  return std::all_of(b.begin(), b.begin() + 10, [](auto x) { return x == 0; }) && b[10] == 0xff && b[11] == 0xff;
}

// Builds the number from the most significant byte down, independent of the host's byte order. The
// caller has to keep at + 3 within the 16 bytes: 12 serves the forms with IPv4 at the end, 2
// serves 6to4.
std::uint32_t v4At(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

bool internalV4(std::uint32_t a) {
  auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8)          // "this network", 0.0.0.0 among it
         || in(0x0A000000, 8)       // private
         || in(0x64400000, 10)      // carrier-grade NAT
         || in(0x7F000000, 8)       // loopback
         || in(0xA9FE0000, 16)      // link-local (cloud metadata services live here)
         || in(0xAC100000, 12)      // private
         || in(0xC0000000, 24)      // protocol assignments
         || in(0xC0000200, 24)      // documentation
         || in(0xC0A80000, 16)      // private
         || in(0xC6120000, 15)      // benchmarking
         || in(0xC6336400, 24)      // documentation
         || in(0xCB007100, 24)      // documentation
         || in(0xE0000000, 3);      // multicast, reserved and broadcast: 224.0.0.0 and up
}

bool internal(const Bytes& b) {
  auto zeros = [&](std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + from, b.begin() + to, [](auto x) { return x == 0; });
  };
  if (isMapped(b)) return internalV4(v4At(b, 12));
  // ::/96 holds the unspecified address, loopback and the old IPv4-compatible form.
  if (zeros(0, 12)) return internalV4(v4At(b, 12));
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) {
    if (zeros(4, 12)) return internalV4(v4At(b, 12));  // NAT64 64:ff9b::/96 reaches that IPv4 address
    if (b[4] == 0x00 && b[5] == 0x01) return true;     // local NAT64 64:ff9b:1::/48
  }
  if (b[0] == 0x20 && b[1] == 0x02) return internalV4(v4At(b, 2));  // 6to4 2002::/16
  if ((b[0] & 0xfe) == 0xfc) return true;                              // unique local fc00::/7
  if (b[0] == 0xfe && (b[1] & 0x80) == 0x80) return true;              // link-local fe80::/10, site-local fec0::/10
  if (b[0] == 0xff) return true;                                       // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return true;  // documentation 2001:db8::/32
  if (b[0] == 0x01 && b[1] == 0x00 && zeros(2, 8)) return true;                 // discard 100::/64
  return false;
}

// Compares byte by byte while prefix counts down the bits left. A prefix of 108 takes 13 whole
// bytes, then the top 4 bits of the next with mask 0xf0. A prefix of 0 skips the loop and matches
// every address.
bool within(const Bytes& address, const Bytes& network, int prefix) {
  for (int i = 0; i < 16 && prefix > 0; ++i, prefix -= 8) {
    int bits = std::min(prefix, 8);
    std::uint8_t mask = static_cast<std::uint8_t>(0xff << (8 - bits));
    if ((address[i] & mask) != (network[i] & mask)) return false;
  }
  return true;
}

// An IPv4 or IPv6 address in any spelling inet_pton reads; false for anything else.
bool parseAddress(std::string_view text, Bytes& out, bool& v4) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string s(text);
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    out = mapped(a4);
    v4 = true;
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(out.data(), &a6, 16);
    v4 = isMapped(out);
    return true;
  }
  return false;
}

std::string trimmed(std::string_view s) {
  auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Upper case is missing because allowing() tests the output of normalHost, which is already lower
// case.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

AddressPolicy AddressPolicy::allowing(const std::vector<std::string>& entries) {
  AddressPolicy policy;
  for (const auto& raw : entries) {
    auto entry = trimmed(raw);
    if (entry.empty()) continue;
    auto bad = [&](const std::string& why) {
      return std::invalid_argument("'" + entry.substr(0, 100) + "' " + why);
    };
    auto slash = entry.find('/');
    std::string address = entry.substr(0, slash);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    Network n;
    bool v4 = false;
    if (!parseAddress(address, n.bytes, v4)) {
      // What does not parse as an address can still be a host name, but not with a slash, as only
      // networks take a prefix. The normalised spelling is stored because allowsHost compares
      // exactly.
      auto host = normalHost(entry);
      if (slash != std::string::npos || host.empty() || !std::all_of(host.begin(), host.end(), isNameChar))
        throw bad("is neither a host name, an IP address nor a network such as 10.0.0.0/8 or fd00::/8");
      policy.hosts_.push_back(host);
      continue;
    }
    int width = v4 ? 32 : 128;
    int prefix = width;
    if (slash != std::string::npos) {
      auto bits = entry.substr(slash + 1);
      // The checks run before std::stoi on purpose: digits only and at most three of them mean it
      // can neither fail to convert nor overflow, so a bad length ends in the message below.
      if (bits.empty() || bits.size() > 3 || !std::all_of(bits.begin(), bits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(bits) > width)
        throw bad("has a prefix length that is not a number from 0 to " + std::to_string(width));
      prefix = std::stoi(bits);
    }
    n.prefix = prefix + (v4 ? 96 : 0);
    policy.networks_.push_back(n);
  }
  return policy;
}

// Matches the whole name: an entry redmine.lan does not cover names below it.
bool AddressPolicy::allowsHost(std::string_view host) const {
  return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool AddressPolicy::allowsAddress(const sockaddr* address) const {
  if (!address) return false;
  Bytes b{};
  if (address->sa_family == AF_INET) {
    b = mapped(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  } else if (address->sa_family == AF_INET6) {
    std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
  } else {
    return false;
  }
  // Has to come before internal(), since the networks an operator lists may well lie in the ranges
  // refused there.
  for (const auto& n : networks_)
    if (within(b, n.bytes, n.prefix)) return true;
  return !internal(b);
}

std::string normalHost(std::string_view raw) {
  std::string host;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Escapes are decoded before lower-casing, because %41 yields an upper-case A. An incomplete
    // or non-hexadecimal escape is copied as it stands.
    if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
      host += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      host += raw[i];
    }
  }
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();

  char text[INET6_ADDRSTRLEN] = {0};
  in6_addr a6{};
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) {
    Bytes b{};
    std::memcpy(b.data(), &a6, 16);
    if (isMapped(b)) return inet_ntop(AF_INET, &b[12], text, sizeof text);
    return inet_ntop(AF_INET6, &a6, text, sizeof text);
  }
  // The shorthand IPv4 numbers that URL parsers accept: one to four parts, each decimal, octal (0…) or
  // hexadecimal (0x…), the last filling the bytes left.
  if (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        // Only a prefilter: a name like "cafe" passes it, but inet_aton refuses letters without
        // 0x, so the name is returned unchanged.
        return std::isxdigit(static_cast<unsigned char>(c)) || c == 'x' || c == '.';
      })) {
    in_addr a4{};
    if (inet_aton(host.c_str(), &a4) == 1) return inet_ntop(AF_INET, &a4, text, sizeof text);
  }
  return host;
}

}  // namespace orvella::trackers::redmine
