// A content set held in a map, for tests and fuzz targets that need a particular set of keys.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embedded_content.hpp"

namespace velmar {

class MapContent final : public ContentSet {
 public:
  using Files = std::map<std::string, std::string>;  // content key -> bytes

  explicit MapContent(Files files) : files_(std::move(files)) {}
  void setup() override {}
  std::optional<std::vector<uint8_t>> get(std::string_view key) const override {
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<std::string> keys() const override {
    std::vector<std::string> keys;
    for (const auto& [key, bytes] : files_) keys.push_back(key);
    return keys;
  }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

 private:
  Files files_;
};

}  // namespace velmar
