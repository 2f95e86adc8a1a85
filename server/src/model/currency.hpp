#pragma once
// The currency a workspace counts in until its owner picks another; new projects and clients take their
// workspace's.
namespace orvella::domain {

inline constexpr const char* kDefaultCurrency = "CZK";

}  // namespace orvella::domain
