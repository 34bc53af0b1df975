#include "database/filename.h"

#include <cctype>
#include <cstring>

#include "machine/errors.h"
#include "startup/start.h"

std::string make_file_name(const char* text, const char* default_extension, bool allow_empty) {
  std::string t;
  for (const char* p = text; *p; ++p)
    t += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  bool has_drive = t.size() >= 2 && t[1] == ':';
  size_t dot = t.find('.');
  std::string name = dot == std::string::npos ? t : t.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : t.substr(dot);
  if (ext.size() > 4) ext.resize(4);
  size_t name_limit = has_drive ? 10 : 8;
  if (name.size() > name_limit) name.resize(name_limit);
  char drive = has_drive ? name[0] : startup_facts.default_drive;
  std::string rest = (has_drive ? name.substr(2) : name) + ext;
  std::string out = std::string(1, drive) + ":";
  if (rest.empty()) {
    if (!allow_empty) raise_error(16);
    return out + (t.empty() ? std::string(1, empty_name_marker) : std::string("."));
  }
  out += rest;
  if (dot == std::string::npos) out += default_extension;
  return out;
}
