#pragma once
// System-wide key combinations as the UI writes them ("Shift+Alt+X", "alt+shift+KeyX", "Ctrl+F5").
#include <optional>
#include <set>
#include <string>

namespace orvella::host {

enum class Modifier { Shift, Ctrl, Alt, Meta };

struct Combination {
  std::set<Modifier> modifiers;
  std::string key;  // normalised: "keyx", "digit5", other names lower-cased ("f5", "space")
  bool operator==(const Combination&) const = default;
};

// Parts joined by "+"; modifier words are case-insensitive; the last non-modifier part is the key.
// nullopt without a key part.
std::optional<Combination> parseCombination(const std::string& text);
bool sameCombination(const std::string& a, const std::string& b);

}  // namespace orvella::host
