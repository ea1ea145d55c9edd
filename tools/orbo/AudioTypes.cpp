// The type names come from libsndfile's own list of major formats, so that
// orbo offers exactly what the installed libsndfile writes.
#include "AudioTypes.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace orbo {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Name and major format, the first of several formats that share an
// extension winning (WAV before NIST and WAVEX), and a few names of our own.
const std::vector<std::pair<std::string, int>>& Types() {
  static const std::vector<std::pair<std::string, int>> types = [] {
    std::vector<std::pair<std::string, int>> list;
    const auto add = [&list](const std::string& name, int major) {
      for (const auto& type : list) {
        if (type.first == name) return;
      }
      list.emplace_back(name, major);
    };
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.extension == nullptr) continue;
      add(Lower(info.extension), info.format);
    }
    add("aif", SF_FORMAT_AIFF);
    add("wavex", SF_FORMAT_WAVEX);
    return list;
  }();
  return types;
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return Lower(name.substr(dot + 1));
}

int MajorFormatOfType(const std::string& name) {
  const std::string wanted = Lower(name);
  for (const auto& type : Types()) {
    if (type.first == wanted) return type.second;
  }
  return 0;
}

std::string TypeNameOf(int major) {
  for (const auto& type : Types()) {
    if (type.second == major) return type.first;
  }
  return "unknown";
}

std::string WritableTypeNames() {
  std::string names;
  for (const auto& type : Types()) names += (names.empty() ? "" : ", ") + type.first;
  return names;
}

CLI::Validator TypeValidator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (MajorFormatOfType(value) != 0) return {};
        return "unknown file type \"" + value + "\" (the types: " + WritableTypeNames() + ")";
      },
      "");
}

}  // namespace orbo
