// movadb reindex FILE.DBF INDEX.NDX and movadb info FILE.DBF.
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "database/indexing.h"
#include "database/ndx.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "movadb.h"

namespace movadb {

// Rebuilds the index from its own key expression, as REINDEX does: the file
// is written anew and compact. The data file is only read.
int command_reindex(const std::vector<std::string>& args) {
  // Exactly two operands are accepted: the data file and the index file.
  if (args.size() != 2) throw Failure{"reindex needs a data file and an index file"};
  open_data(args[0], false);
  WorkArea& wa = areas[area_primary];
  // The index gets drive B, its own drive letter, so it can sit in a different directory from the
  // data file.
  std::string name = drive_name(args[1], 'B');
  std::strncpy(wa.index_names[0], name.c_str(), file_name_size - 1);
  // Emptying the second name ends the list of indexes, so only this one is built.
  wa.index_names[1][0] = 0;
  char expression[field_text_size];
  try {
    // The key expression comes from the index file itself, so no expression is given on the
    // command line. Engine errors are rethrown with the index path in front.
    ndx_read_expression(name.c_str(), expression);
    build_index(expression);
  } catch (const NumberedError& e) {
    throw Failure{args[1] + ": " + engine_message(e.number, e.text)};
  }
  // The name is cleared before close_data, so the work area no longer lists the index when the
  // data file is closed.
  wa.index_names[0][0] = 0;
  // The count is read before close_data, while the header still belongs to the open area. The
  // message reports one key per record.
  const unsigned count = record_count(wa.header);
  close_data();
  std::printf("%s: rebuilt on %s, %u key%s\n", args[1].c_str(), expression, count,
              count == 1 ? "" : "s");
  return status_ok;
}

// The structure in the layout of DISPLAY STRUCTURE, lines ended by newlines.
int command_info(const std::vector<std::string>& args) {
  // Exactly one operand is accepted: the data file.
  if (args.size() != 1) throw Failure{"info needs one data file"};
  open_data(args[0], false);
  const DbfHeader& h = areas[area_primary].header;
  std::string out = "Structure For File:  " + args[0] + "\n";
  out += "No.  of  Records :   " + zero_padded(record_count(h), 5) + "\n";
  // The update date is printed as three numbers of two digits each, joined by slashes.
  out += "Date of Last Update: " + zero_padded(h.update_date[0], 2) + "/" +
         zero_padded(h.update_date[1], 2) + "/" + zero_padded(h.update_date[2], 2) + "\n";
  out += "Primary Use Data Base\n";
  out += "Field     Name      Type Width   Dec\n";
  for (int i = 0; i < field_count(h); ++i) {
    const FieldDescriptor& f = h.fields[i];
    // strnlen bounds the name by its field size, because a name that fills the field has no
    // terminating zero.
    std::string name = field_utf8(reinterpret_cast<const uint8_t*>(f.name),
                                  static_cast<int>(strnlen(f.name, sizeof f.name)));
    out += zero_padded(static_cast<unsigned>(i + 1), 3) + "     " + name;
    // The name is padded to 13 columns; a longer name still gets one blank. For example, NAME gets
    // 9 blanks.
    out += std::string(name.size() < 13 ? 13 - name.size() : 1, ' ');
    out += field_utf8(&f.type, 1) + "    " + zero_padded(f.length, 3);
    // Only numeric fields show the decimals column, and only when decimals is not zero.
    if (field_type(f) == 'N') {
      out += "    ";
      if (f.decimals != 0) out += zero_padded(f.decimals, 3);
    }
    out += "\n";
  }
  out += "**** TOTAL ****         " + zero_padded(record_length(h), 5) + "\n";
  // The whole listing is printed at once before the data file is closed.
  std::fputs(out.c_str(), stdout);
  close_data();
  return status_ok;
}

}  // namespace movadb
