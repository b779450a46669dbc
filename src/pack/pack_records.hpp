// The records of pack-state.json, shared by the pack resolution and the synchronisation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vantori {

// An optional mod as offered to the player.
struct Optional {
  std::string name;
  std::string description;  // possibly empty
  bool default_ = false;    // JSON key "default" (a C++ keyword): installed while no choice is made

  bool operator==(const Optional&) const = default;
};

// One file to install.
struct Entry {
  std::string path;  // relative to the pack's game folder, "/"-separated
  std::string url;
  std::string hash_format;  // "sha1", "sha256", "sha512" compare; anything else takes any body
  std::string hash;         // expected digest, hexadecimal
  bool preserve = false;    // a present file is never overwritten
  std::optional<Optional> optional;  // present when the mod is optional

  bool operator==(const Entry&) const = default;
};

// The whole of pack-state.json.
struct State {
  // meta file path as the index lists it -> (its index digest, what it resolved to; none =
  // server-only mod)
  std::unordered_map<std::string, std::pair<std::string, std::optional<Entry>>> metas;
  std::map<std::string, std::string> installed;  // installed path -> hash of its Entry

  bool operator==(const State&) const = default;
};

}  // namespace vantori
