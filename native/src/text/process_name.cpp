/*
 * Takes what follows the last slash or backslash of a path, then drops the ending in one of two
 * ways: repeatedly and case-exact, or once, in any case, on repaired text.
 */
#include "text/process_name.h"

#include "text/unicode.h"

namespace purrwick {
namespace {

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void strip_all(std::string& name, std::string_view suffix) {
  while (name.size() >= suffix.size() && name.ends_with(suffix)) {
    name.resize(name.size() - suffix.size());
  }
}

}  // namespace

std::string process_name_from_path(std::string_view path) {
  std::string name(file_name_of(path));
  // Order matters: "a.EXE.exe" becomes "a", but "a.exe.EXE" becomes "a.exe".
  strip_all(name, ".exe");
  strip_all(name, ".EXE");
  return name;
}

std::string process_image_stem(std::string_view image_path) {
  const std::string path = repair_utf8(image_path);
  std::string_view name = file_name_of(path);
  if (name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".exe") {
    name.remove_suffix(4);
  }
  // Copied out, because the view points into the local path.
  return std::string(name);
}

}  // namespace purrwick
