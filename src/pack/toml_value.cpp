/*
 * Deep-copies TOML nodes so that each TomlValue owns its own tree. visit dispatches on the node's
 * concrete type and copy-constructs that type, which also copies nested arrays and tables.
 */
#include "pack/toml_value.hpp"

#include <type_traits>

namespace vantori {

namespace {

std::unique_ptr<toml::node> deep_copy(const toml::node& node) {
  return node.visit([](const auto& v) -> std::unique_ptr<toml::node> {
    return std::make_unique<std::remove_cvref_t<decltype(v)>>(v);
  });
}

}  // namespace

TomlValue::TomlValue(const toml::node& node) : node_(deep_copy(node)) {}

TomlValue::TomlValue(const TomlValue& other) : node_(deep_copy(*other.node_)) {}

TomlValue& TomlValue::operator=(const TomlValue& other) {
  if (this != &other) node_ = deep_copy(*other.node_);
  return *this;
}

}  // namespace vantori
