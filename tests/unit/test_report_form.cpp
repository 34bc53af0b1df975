// Report form files as the report dialogue wrote them: the layout read from
// good forms, real ones included, and a numbered fault for damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/report_form.h"

namespace fs = std::filesystem;

namespace {

// Lines joined with CR LF, the end mark and left-over bytes after it.
std::string form_bytes(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) (s += l) += "\r\n";
  return s + "\x1a\x1a" + "ENDDO\r\n\x00\x01\xff" + std::string(1, '\0');
}

ReportForm read_ok(const std::string& bytes) {
  ReportForm f;
  FormFault fault;
  EXPECT_TRUE(read_report_form(bytes, f, fault)) << "line " << fault.line << ": " << fault.message;
  return f;
}

}  // namespace

TEST(ReportForm, TotalsWithSubtotalsAndNumericColumns) {
  // GENSUM-like: blank answers are no, the total answer follows only the
  // numeric column, a header of blanks is no header.
  ReportForm f = read_ok(
      form_bytes({"", "", "", "Y", "Y", "TYPE", "Y", "n", "TOTAL THIS CLASSIFICATION", "10,AMTCHQ",
                  " ", "Y", "30,PAYEE", "   ", "5,NO", "NO", "", "4, # ", ">REC;NO"}));
  EXPECT_EQ(f.margin, 8);
  EXPECT_EQ(f.page_lines, 57);
  EXPECT_EQ(f.page_width, 80);
  EXPECT_EQ(f.heading, "");
  EXPECT_FALSE(f.double_spacing);
  EXPECT_TRUE(f.totals);
  EXPECT_TRUE(f.subtotals);
  EXPECT_EQ(f.group, "TYPE");
  EXPECT_EQ(f.group_line, 6);
  EXPECT_TRUE(f.summary);
  EXPECT_FALSE(f.eject_groups);
  EXPECT_EQ(f.subtotal_heading, "TOTAL THIS CLASSIFICATION");
  ASSERT_EQ(f.columns.size(), 4u);
  EXPECT_EQ(f.columns[0].contents, "AMTCHQ");
  EXPECT_EQ(f.columns[0].line, 10);
  EXPECT_TRUE(f.columns[0].totalled);
  EXPECT_TRUE(f.columns[0].header.empty());  // a header of blanks is none
  EXPECT_EQ(f.columns[1].contents, "PAYEE");
  EXPECT_EQ(f.columns[1].line, 13);
  EXPECT_FALSE(f.columns[1].totalled);
  EXPECT_EQ(f.columns[2].line, 15);
  EXPECT_FALSE(f.columns[2].totalled);  // a blank answer is no
  EXPECT_EQ(f.columns[3].contents, "#");
  EXPECT_EQ(f.columns[3].width, 4);
  EXPECT_EQ(f.columns[3].header, (std::vector<std::string>{" REC", "  NO"}));
}

TEST(ReportForm, OptionsHeadingAndColumnsWithoutTotals) {
  // Without totals neither the subtotal questions nor the total answers
  // are asked; a Y/N question answered with text is a no (GENPRES).
  ReportForm f =
      read_ok(form_bytes({"m=1 L=66 W=90", "y", "LIST;OF THINGS", "Y", "N", "10,CODE",
                          "PRODUCT;CODE;TOO LONG A LINE", "30,ITEM", "", "3,'Y'", "<Y"}));
  EXPECT_EQ(f.margin, 1);
  EXPECT_EQ(f.page_lines, 66);
  EXPECT_EQ(f.page_width, 90);
  EXPECT_EQ(f.heading, "LIST;OF THINGS");
  EXPECT_TRUE(f.double_spacing);
  EXPECT_FALSE(f.totals);
  ASSERT_EQ(f.columns.size(), 3u);
  EXPECT_EQ(header_text(f.columns[0]), "PRODUCT   CODE      TOO LONG A");
  EXPECT_TRUE(f.columns[1].header.empty());
  EXPECT_EQ(f.columns[2].header, std::vector<std::string>{"Y  "});

  ReportForm g =
      read_ok(form_bytes({"", "LIST OF UNPRESENTED CHEQUES", "", "Y", "N", "8,AMT", "$", "Y"}));
  EXPECT_EQ(g.heading, "");
  EXPECT_TRUE(g.totals);
  ASSERT_EQ(g.columns.size(), 1u);
  EXPECT_TRUE(g.columns[0].totalled);
}

TEST(ReportForm, EndsAtTheMarkOrTheEndOfTheFile) {
  // No columns at all (ORDERS), LF lines without an end mark, and blank
  // lines after the columns.
  EXPECT_TRUE(read_ok(form_bytes({"", "", "", ""})).columns.empty());
  ReportForm f = read_ok("L=20\nN\nN\nN\n5,A\nA\n\n\n");
  EXPECT_EQ(f.page_lines, 20);
  ASSERT_EQ(f.columns.size(), 1u);
  EXPECT_EQ(f.columns[0].header, std::vector<std::string>{"A    "});
}

TEST(ReportForm, DamagedFormsNameTheirLine) {
  struct Case {
    const char* what;
    std::string bytes;
    int line;
    const char* message;
  };
  std::string cols25;
  for (int i = 0; i < 25; ++i) cols25 += "1,A\r\nA\r\n";
  const Case cases[] = {
      {"empty file", "", 1, "the form is cut short: the page options expected"},
      {"cut in the preamble", form_bytes({"", "Y"}), 3,
       "the form is cut short: the page heading expected"},
      {"cut in the subtotal questions", form_bytes({"", "N", "N", "Y", "Y", "TYPE"}), 7,
       "the form is cut short: the summary question expected"},
      {"cut after a column's width", form_bytes({"", "N", "N", "N", "5,A"}), 6,
       "the form is cut short: the column's header expected"},
      {"cut inside a line", "L=50\r\nN\r\nN\r\nN\r\n5,", 5, "the column's contents are missing"},
      {"width 0", form_bytes({"", "N", "N", "N", "0,NAME", "NAME"}), 5,
       "a column's width is a whole number from 1 to 255"},
      {"width too large", form_bytes({"", "N", "N", "N", "1000,NAME", "NAME"}), 5,
       "a column's width is a whole number from 1 to 255"},
      {"column past the page width",
       form_bytes({"M=10,W=60", "N", "N", "N", "5,A", "A", "51,B", "B"}), 7,
       "a column of width 51 does not fit in the page width 60 less the margin 10"},
      {"missing header", form_bytes({"", "N", "N", "N", "5,A", "6,B", "B"}), 6,
       "the header of the column at line 5 is missing: this line is a column"},
      {"not a column", form_bytes({"", "N", "N", "N", "NAME", "NAME"}), 5,
       "a column is width,contents (a blank line ends the columns)"},
      {"text after the end of the columns", form_bytes({"", "N", "N", "N", "5,A", "A", "", "6,B"}),
       8, "text after the blank line that ends the columns"},
      {"ambiguous total answer", form_bytes({"", "N", "N", "Y", "N", "5,A", "A", "ITEM", "6,B"}), 8,
       "neither a column (width,contents) nor Y or N for the total of the column at line 6"},
      {"no group expression", form_bytes({"", "N", "N", "Y", "Y", " ", "N", "N", "", "5,A", "A"}),
       6, "the subtotal group expression is missing"},
      {"binary bytes", std::string("L=50\r\nN\r\nN\r\nN\r\n5,A\x01\x02\r\nA\r\n"), 5,
       "binary byte 0x01, not a report form"},
      {"NUL byte", std::string("\0\0\0\0", 4), 1, "binary byte 0x00, not a report form"},
      {"lone CR", "L=50\rN\r\n", 1, "binary byte 0x0D, not a report form"},
      {"bad option", form_bytes({"X=3", "N", "N", "N"}), 1,
       "page options are M=margin, L=lines per page, W=page width"},
      {"option twice", form_bytes({"M=1 L=2 M=3", "N", "N", "N"}), 1, "M= given twice"},
      {"option too large", form_bytes({"W=256", "N", "N", "N"}), 1,
       "W= needs a whole number from 0 to 255"},
      {"25 columns", "W=200\r\nN\r\nN\r\nN\r\n" + cols25, 53, "a report has at most 24 columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportForm f;
    FormFault fault;
    EXPECT_FALSE(read_report_form(c.bytes, f, fault));
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.message, c.message);
  }
}

// Every real form reads; a few facts of each application's forms that the
// layout decides (totals, numeric columns, subtotals).
TEST(ReportForm, RealForms) {
  fs::path root = fs::path(SHARED_DIR) / "realdata";
  if (!fs::exists(root)) GTEST_SKIP() << "no real data under " << root;
  int count = 0;
  std::map<std::string, ReportForm> forms;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".FRM") continue;
    SCOPED_TRACE(e.path().string());
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    forms[e.path().filename().string()] = read_ok(s.str());
    ++count;
  }
  EXPECT_EQ(count, 30);
  auto totalled = [&](const char* name) {
    std::string t;
    for (const FormColumn& c : forms[name].columns) t += c.totalled ? 'Y' : 'N';
    return t;
  };
  EXPECT_EQ(totalled("$REPORT1.FRM"), "NNNY");
  EXPECT_EQ(totalled("DEBTORS.FRM"), "NNYYYY");
  EXPECT_EQ(totalled("SALES.FRM"), "NNNYNY");
  EXPECT_EQ(totalled("ADDRESS.FRM"), "NNNNNN");
  EXPECT_EQ(forms["ADDRESS.FRM"].page_width, 70);
  EXPECT_EQ(forms["SLTAXCLA.FRM"].group, "INV:NUM");
  EXPECT_FALSE(forms["SLTAXCLA.FRM"].summary);
  EXPECT_EQ(forms["STEXEMPT.FRM"].subtotal_heading, "INVNUM");
  EXPECT_EQ(forms["GENPRES.FRM"].heading, "");
  EXPECT_TRUE(forms["ORDERS.FRM"].columns.empty());
  EXPECT_EQ(forms["STOCKLIS.FRM"].columns[2].header,
            (std::vector<std::string>{"QUANTITY  ", "IN STOCK  "}));
}

// Every form cut short at each byte, and with each byte of its answers
// changed to a control byte, a digit or a comma, either reads or names a
// line of the form (never past the line after its last); run under the
// sanitizers this also shows that no damaged form reads out of bounds.
TEST(ReportForm, CutAndChangedFormsNameALineOfTheForm) {
  std::string real =
      form_bytes({"M=1 L=66 W=80", "Y", "STOCK;LIST", "N", "Y", "Y", "CODE", "N", "N", "BY CODE",
                  "10,CODE", ">PRODUCT;CODE", "30,ITEM", "ITEM", "10,STOCKED*COST", "VALUE", "Y"});
  size_t end = real.find('\x1a');
  auto check = [](const std::string& bytes) {
    ReportForm f;
    FormFault fault;
    if (read_report_form(bytes, f, fault)) return;
    size_t cut = std::min(bytes.find('\x1a'), bytes.size());
    int lines = static_cast<int>(std::count(bytes.begin(), bytes.begin() + cut, '\n'));
    if (cut > 0 && bytes[cut - 1] != '\n') ++lines;  // a last line without its line end
    EXPECT_GE(fault.line, 1);
    EXPECT_LE(fault.line, lines + 1);
    EXPECT_FALSE(fault.message.empty());
  };
  for (size_t n = 0; n <= end; ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    check(real.substr(0, n));
  }
  for (size_t at = 0; at < end; ++at)
    for (char c : {'\0', '\x01', '0', ',', ';', '\r', '\n', 'Y'}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " changed to " + std::to_string(c));
      std::string changed = real;
      changed[at] = c;
      check(changed);
    }
}
