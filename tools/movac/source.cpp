/*
 * Loads command files as lines and finds them by name in a single directory, ignoring case.
 * load_source runs load_lines, which cuts the text at the first 0x1A and splits it at LF, then
 * replaces encoded lines through pseudo_compiled::decode_lines and keeps the faults it returns.
 * find_command_file and command_files_in scan the directory with an error_code, so an unreadable
 * directory gives no match instead of throwing.
 */
#include "source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool load_lines(const std::string& path, SourceFile& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // The cut comes before splitting, so the end mark and its padding never become lines.
  size_t mark = text.find('\x1A');
  if (mark != std::string::npos) text.resize(mark);
  out.path = path;
  out.name = fs::path(path).filename().string();
  out.lines.clear();
  size_t start = 0;
  // A final LF adds no empty line: "A\r\nB\n" gives "A" and "B", and an empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.lines.push_back(line);
    start = end + 1;
  }
  // load_lines always leaves faults empty; only load_source fills them.
  out.faults.clear();
  return true;
}

bool load_source(const std::string& path, SourceFile& out) {
  if (!load_lines(path, out)) return false;
  out.faults = pseudo_compiled::decode_lines(out.lines);
  return true;
}

namespace {

// The directory entry whose name equals NAME ignoring case.
std::string match_in_dir(const std::string& dir, const std::string& name) {
  std::error_code ec;
  std::string wanted = upper(name);
  for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    std::string found = entry.path().filename().string();
    // A directory whose name matches is skipped and the scan goes on.
    if (upper(found) == wanted && entry.is_regular_file(ec)) return entry.path().string();
  }
  return "";
}

}  // namespace

std::string find_command_file(const std::string& dir, const std::string& name,
                              const std::vector<std::string>& extensions) {
  std::string n = name;
  // Only a letter followed by a colon counts as a drive: "B:MENU" becomes "MENU".
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0])))
    n = n.substr(2);
  // A separator left in the name means no match, so only entries of DIR itself are found.
  if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos) return "";
  // A dot anywhere counts as an extension, so "MENU." is looked up as written.
  if (n.find('.') != std::string::npos) return match_in_dir(dir, n);
  // The extensions are tried in order and the first match wins.
  for (const std::string& ext : extensions) {
    std::string p = match_in_dir(dir, n + ext);
    if (!p.empty()) return p;
  }
  return "";
}

std::vector<std::pair<std::string, std::string>> command_files_in(
    const std::string& dir, const std::vector<std::string>& extensions) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string found = upper(entry.path().filename().string());
    // extension() keeps its dot, so EXTENSIONS must be written with it, as ".FRM".
    std::string ext = upper(entry.path().extension().string());
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      out.emplace_back(found, entry.path().string());
  }
  // The pairs sort by upper-case name, then by path.
  std::sort(out.begin(), out.end());
  return out;
}
