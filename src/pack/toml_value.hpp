// A TOML value of any kind, owned and copied whole. Read-only after construction, so any
// thread may read it; a copy is a deep copy.
#pragma once

#include <memory>

#include <toml++/toml.h>

namespace vantori {

class TomlValue {
 public:
  explicit TomlValue(const toml::node& node);
  TomlValue(const TomlValue& other);
  TomlValue& operator=(const TomlValue& other);
  TomlValue(TomlValue&&) noexcept = default;
  TomlValue& operator=(TomlValue&&) noexcept = default;
  ~TomlValue() = default;

  [[nodiscard]] const toml::node& node() const { return *node_; }

 private:
  std::unique_ptr<toml::node> node_;  // never null, except in a moved-from value
};

}  // namespace vantori
