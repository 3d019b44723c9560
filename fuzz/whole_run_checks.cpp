// The expected frame texts are written here in UTF-8 from the report layouts,
// independently of the report sources, and turned into code
// page 437 bytes with CR LF once. Rows are matched against small patterns
// that mirror their printf formats (see matchRow below). A report is read
// front to back with a cursor; the first check that fails stops everything
// and is what checkWholeRun returns.
#include "fuzz/whole_run_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "intake/log_reader.h"
#include "run.h"
#include "tests/support/report_bytes.h"

namespace {

// The order matters: index i here is also the index into Outcome::reports, so checkReports reads
// stat.1 as reports[0] and stat.4 as reports[3].
const char* const kReportNames[4] = {"stat.1", "stat.2", "stat.3", "stat.4"};
const char kLogName[] = "torvex.log";

// ------------------------------------------------------------ frame texts

std::string dateText() {
  // kCheckDate.month counts from 1, hence the "- 1" at the lookup: month 3 picks "Mar".
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %04d", kCheckDate.day, kMonths[kCheckDate.month - 1], kCheckDate.year);
  return text;
}

// A frame line and its width in columns (code page 437 bytes) as the report
// layout has it; lines without a width are titles and empty lines.
struct FrameLine {
  const char* utf8;
  // Zero switches the width check in frame() off, as for the empty line that closes some sections.
  std::size_t width;
};

// The frame lines of one section, joined with CR LF; the widths are checked
// once, so a wrong text here fails every run loudly.
std::string frame(std::initializer_list<FrameLine> lines) {
  // Each text is converted before it is measured, because a box glyph takes three bytes in UTF-8
  // but one in the report; measured in UTF-8, the widths would be wrong. The line end is added
  // after the check and is not part of the width.
  std::string bytes;
  for (const FrameLine& line : lines) {
    std::string text = toReportBytes(line.utf8);
    if (line.width != 0 && text.size() != line.width) {
      std::fprintf(stderr, "whole_run_checks: frame line of width %zu, not %zu: %s\n", text.size(), line.width,
                   line.utf8);
      // This stops the program instead of returning a failure, since a wrong width is a mistake in
      // the tables below and says nothing about the log being run.
      std::abort();
    }
    bytes += text + "\r\n";
  }
  return bytes;
}

// `before` holds the newlines that precede the title and `blanks` its indentation. The two
// newlines at the end close the title line and add the empty line under it, so the result spans
// whole lines, as Cursor::expect needs.
std::string title(const char* before, const char* name, const char* blanks) {
  return toReportBytes(std::string(before) + blanks + "■ " + name + " on " + dateText() + " ■\n\n");
}

// All expected text in report bytes, converted a single time. The check functions compare fixed
// sections as a whole with Cursor::expect and single rows with matchRow. Each foot starts with a
// different byte than the rows above it ("╚" against "║"), which is how the row loops know where
// to stop.
struct Frames {
  // Used in two roles: it must end every report, and it must be the whole console output of a run.
  // It begins with an empty line.
  std::string signOff =
      toReportBytes("\n ■ Torvex Statistic Generator version 3.1 tvxs  ■ free software ■ MIT licence ■\n");

  // stat.1: the Daily Sessions Statistic
  std::string sessionsHead =
      title("\n", "Daily Sessions Statistic", "               ") +
      frame({{"╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗", 75},
             {"║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐", 77},
             {"╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │", 77}});
  std::string sessionsFoot =
      frame({{"╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │", 77},
             {"  └─────────────────────────────────────────────────────────────────────────┘", 77}});

  // stat.2: the Daily Link Statistic and the Total Sessions Statistic
  std::string linkHead = title("\n", "Daily Link Statistic", "                 ") +
                         frame({{"╔════════════════╤════════╤═════╦══╦════════╤════════╦════╤════╤════╤═════╗", 75},
                                {"║ Address        │ Online │:) :(║PP║ Sended │Received║Min.│Avg.│Max.│EfBPS╟─┐", 77},
                                {"╠════════════════╪════════╪═════╬══╬════════╪════════╬════╪════╪════╪═════╣ │", 77}});
  // Stands between two neighbouring link rows whose addresses differ in zoneText; checkStat2
  // decides where it is due.
  std::string zoneRule = frame({{"╟────────────────┼────────┼─────╫──╫────────┼────────╫────┼────┼────┼─────╢ │", 77}});
  std::string linkFoot = frame({{"╚═╤══════════════╧════════╧═════╩══╩════════╧════════╩════╧════╧════╧═════╝ │", 77},
                                {"  └─────────────────────────────────────────────────────────────────────────┘", 77}});
  std::string totalsHead = title("\n\n", "Total Sessions Statistic", "               ") +
                           frame({{"                ╔════════╦════════════════════════╦═══════════════════════╗", 75},
                                  {"                ║ Total  ║ Champion               ║ Looser                ║", 75},
                                  {"╔═══════════════╬════════╬════════╤═══════════════╬════════╤══════════════╣", 75}});
  std::string totalsFoot =
      frame({{"╚═╤═════════════╩════════╩════════╧═══════════════╩════════╧══════════════╝ │", 77},
             {"  └─────────────────────────────────────────────────────────────────────────┘", 77}});

  // stat.3: the Daily Sessions Graph and the Daily Busy Graph
  std::string graphHead = title("\n", "Daily Sessions Graph", "                  ") +
                          frame({{" ╔════════════════════╦════════════════════════════════════════════════╗", 72},
                                 {" ║                    ║  1   3   5   7   9   11  13  15  17  19  21  23╟─┐", 74},
                                 {" ║  Network Address   ║0 │ 2 │ 4 │ 6 │ 8 │ 10│ 12│ 14│ 16│ 18│ 20│ 22│ ║ │", 74},
                                 {" ╟────────────────────╫┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─╢ │", 74}});
  // Ends the address rows and opens the quarter-hour chart, so checkStat3 uses it as the stop mark
  // of its first loop.
  std::string graphRule = frame({{" ╚═╤══════════════════╣────────────────────────────────────────────────║ │", 74}});
  std::string graphFoot = frame({{"                      ╚═╤══════════════════════════════════════════════╝ │", 74},
                                 {"                        └────────────────────────────────────────────────┘", 74},
                                 {"", 0}});
  std::string busyHead = title("\n", "Daily Busy Graph", "                  ") +
                         frame({{"╔═══════╤══════════════════════════════════════════════════╤═════════════╗", 74},
                                {"║       │                    1 1 1 1 1 1 1 1 1 1 2 2 2 2 2 │             ╟─┐", 76},
                                {"║       │  1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 │             ║ │", 76},
                                {"║       ├──────────────────────────────────────────────────┤             ║ │", 76}});
  std::string busyFoot = frame({{"╚═╤═════╧══════════════════════════════════════════════════╧═════════════╝ │", 76},
                                {"  └────────────────────────────────────────────────────────────────────────┘", 76},
                                {"", 0}});

  // stat.4: the per-address transfer lists
  std::string transfersTitle = title("\n", "Daily Sessions Graph", "                  ");
  std::string blockHead =
      frame({{"╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗", 77},
             {"║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║", 77},
             {"╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣", 77}});
  // The empty line after the frame belongs to the foot, so the next block's address line or the
  // sign-off follows directly.
  std::string blockFoot =
      frame({{"╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝", 77}, {"", 0}});
  // The address follows this text, padded with spaces to 20 columns.
  std::string blockAddress = toReportBytes("                         Address: ");

  // Row patterns, in the notation of matchRow.
  std::string sessionRow =
      toReportBytes("║%-16a│ %{+-}%{<>i}%{JHZ-} ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8d│%8d║ %4d║%6d║ │");
  // Starts after the address because checkStat2 already knows which address is due and compares
  // that part as exact text.
  std::string linkRowAfterAddress = toReportBytes("│%02u:%02u:%02u│%02u/%02u║%{+-}%{JHZ-}║%8d│%8d║%4u│%4u│%4u│%5u║ │");
  // The order is that of the printed rows. checkStat2 relies on index 2 being the sessions row,
  // whose first capture is the total.
  std::string totalsRows[5] = {
      toReportBytes("║Receive, bytes ║%8d║%8d│%-15a║%8d│%-14a╟─┐"),
      toReportBytes("║Send, bytes    ║%8d║%8d│%-15a║%8d│%-14a║ │"),
      toReportBytes("║Sessions, ##   ║%8d║%8d│%-15a║%8d│%-14a║ │"),
      toReportBytes("║Time Online    ║%02d:%02d:%02d║%02d:%02d:%02d│%-15a║%02d:%02d:%02d│%-14a║ │"),
      toReportBytes("║Average CPS, ##║        ║%8d│%-15a║%8d│%-14a║ │"),
  };
  // The 48 glyphs stand for half hours; the left and right halves of a glyph are its two quarter
  // hours, which expectedChart counts apart.
  std::string addressRow = toReportBytes(" ║%-20a║%48{·▌▐█}║ │");
  std::string chartGlyphs = toReportBytes("%48{·▌▐█}║ │");
  std::string busyGlyphs = toReportBytes("%48{·▄█}");
  std::string chartHeads[10];  // the top row first
  std::string busyHeads[10];   // the bottom row (n = 0) first
  std::string busyTails[10];
  std::string rowStart = toReportBytes("║");

  Frames() {
    // Large enough for the longest text in UTF-8: 3 blanks, 15 line glyphs of 3 bytes, "100%" and
    // one more glyph make 55 bytes and the final zero.
    char text[64];
    for (int r = 0; r < 10; ++r) {
      // Row 0 is the 100% row and row 9 the 10% row. Only the top one carries the line that joins
      // the rule above it.
      std::snprintf(text, sizeof text, r == 0 ? "   └──────────────%3d%%║" : "                  %3d%%║", (10 - r) * 10);
      chartHeads[r] = toReportBytes(text);
    }
    for (int n = 0; n < 10; ++n) {
      // Counts upwards from the bottom: n = 0 gives "10%" with ">0 of 30 min", and n = 9 gives
      // "100%" with ">27 of 30 min".
      std::snprintf(text, sizeof text, "║   %3d%%│ ", (n + 1) * 10);
      busyHeads[n] = toReportBytes(text);
      std::snprintf(text, sizeof text, " │>%2d of 30 min║ │", n * 3);
      busyTails[n] = toReportBytes(text);
    }
  }

  // The left half is a sent file and the right half a received one. The three forms are both,
  // received only and sent only; a row with both halves empty matches none of them.
  std::string transferRows[3] = {
      toReportBytes("║ %{JHZ} │%-15a│%11d│%5d║ %{JHZ} │%-15a│%11d│%5d║"),
      toReportBytes("║   │               │           │     ║ %{JHZ} │%-15a│%11d│%5d║"),
      toReportBytes("║ %{JHZ} │%-15a│%11d│%5d║   │               │           │     ║"),
  };
};

// Built on the first call and kept until the process ends, so the views that parseField takes into
// the patterns stay valid.
const Frames& frames() {
  static const Frames kFrames;
  return kFrames;
}

// ------------------------------------------------------------- row matcher
//
// A pattern is literal bytes and fields:
//   %%        a "%"
//   %-Na      a text without spaces, left-aligned and padded with spaces to N
//   %Nd       a signed decimal number right-aligned in N with spaces
//   %0Nd      the same, zero-padded (the "-" comes first)
//   %Nu %0Nu  the same without a sign
//   %N{set}   exactly N bytes (1 if N is left out), each one of the set
// A field may be wider than N; it is padded only when it is not. Texts may
// hold frame bytes, so the text fields are tried at every length.

struct Field {
  // Holds the character after the flags and the width: 'a', 'd', 'u' or '{'. It is zero when the
  // pattern ends too early, which matchFrom turns into a mismatch.
  char kind = 0;
  bool left = false;
  bool zero = false;
  std::size_t width = 0;
  // A view into the pattern, not a copy, so it must not outlive the pattern.
  std::string_view set;
  std::size_t end = 0;  // pattern position after the field
};

// `p` must point at the '%' of a field; matchFrom deals with "%%" before it calls this. "%-16a"
// gives left, width 16 and kind 'a'; "%02d" gives zero, width 2 and kind 'd'.
Field parseField(std::string_view pattern, std::size_t p) {
  Field field;
  ++p;  // the '%'
  if (p < pattern.size() && pattern[p] == '-') field.left = true, ++p;
  // Only a zero ahead of the first width digit is a flag. In "%-20a" the 2 comes first, so the 0
  // is read by the loop below as part of the width.
  if (p < pattern.size() && pattern[p] == '0') field.zero = true, ++p;
  for (; p < pattern.size() && pattern[p] >= '0' && pattern[p] <= '9'; ++p) {
    field.width = field.width * 10 + static_cast<std::size_t>(pattern[p] - '0');
  }
  field.kind = p < pattern.size() ? pattern[p] : '\0';
  if (field.kind == '{') {
    // The set is plain characters with no ranges, so the "-" in {+-} means itself. A '}' cannot be
    // a member, and each set must be closed.
    std::size_t close = pattern.find('}', p);
    field.set = pattern.substr(p + 1, close - p - 1);
    field.end = close + 1;
    if (field.width == 0) field.width = 1;
  } else {
    field.end = p + 1;
  }
  return field;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Walks pattern and line side by side from p and l. Literals, sets and numbers have one possible
// reading and are handled in the loop; only a text field can end in several places, and for it the
// function calls itself on the rest. `l` moves only over matched bytes and so never passes the end
// of the line, which keeps the subtractions from line.size() from wrapping.
bool matchFrom(std::string_view pattern, std::size_t p, std::string_view line, std::size_t l,
               std::vector<std::string_view>* captures) {
  while (p < pattern.size()) {
    // A "%%" is matched as a literal as well: one '%' in the line uses up two characters of the
    // pattern.
    if (pattern[p] != '%' || (p + 1 < pattern.size() && pattern[p + 1] == '%')) {
      if (l >= line.size() || line[l] != pattern[p]) return false;
      p += pattern[p] == '%' ? 2 : 1;
      ++l;
      continue;
    }
    Field field = parseField(pattern, p);
    if (field.kind == '{') {
      if (line.size() - l < field.width) return false;
      for (std::size_t i = 0; i < field.width; ++i) {
        if (field.set.find(line[l + i]) == std::string_view::npos) return false;
      }
      captures->push_back(line.substr(l, field.width));
      l += field.width;
      p = field.end;
      continue;
    }
    if (field.kind == 'd' || field.kind == 'u') {
      // From here `l` is the start of the field, `text` the start of the number after its padding,
      // `digits` the place after a sign, and `q` moves to the end. Taking every digit is enough
      // without trying shorter numbers, since no pattern has a digit right after a number.
      std::size_t q = l;
      // A zero-padded field must not skip blanks: " 3" for "%02d" then has no digit at its start
      // and is refused.
      if (!field.zero) {
        while (q < line.size() && line[q] == ' ') ++q;
      }
      std::size_t padding = q - l;
      std::size_t text = q;
      if (field.kind == 'd' && q < line.size() && line[q] == '-') ++q;
      std::size_t digits = q;
      while (q < line.size() && isDigit(line[q])) ++q;
      // Refuses a field without digits, one narrower than its width, and one that is padded
      // although it is wider. For "%8d", four blanks and "5371" fill 8 bytes and pass; five blanks
      // and "5371" make 9 and fail; "123456789" also makes 9 but has no padding and passes.
      if (q == digits || q - l < field.width || (padding > 0 && q - l != field.width)) return false;
      captures->push_back(line.substr(text, q - text));
      l = q;
      p = field.end;
      continue;
    }
    if (field.kind == 'a' && field.left) {
      // Starts at the full width, as a shorter text would have been padded to it, and then tries
      // one byte more each time. A 17-byte name in a 15-column field fails at 15 and 16, where the
      // frame byte is still missing, and fits at 17.
      for (std::size_t length = field.width; l + length <= line.size(); ++length) {
        std::string_view candidate = line.substr(l, length);
        // find gives npos when there is no blank, and min turns that into the whole length. A
        // field of blanks alone has content 0 and is accepted as an empty text.
        std::size_t content = std::min(candidate.find(' '), candidate.size());
        if (content < length && length != field.width) break;  // wider fields are not padded
        // Something other than a blank after the first blank means that the candidate is no padded
        // text. For "0A60BC15.PKT" in 15 columns the content is 12 bytes and the 3 blanks after it
        // pass.
        if (candidate.find_first_not_of(' ', content) != std::string_view::npos) continue;
        captures->push_back(candidate.substr(0, content));
        // The length counts only if the whole rest of the line fits too. Stopping at the first
        // frame byte instead would cut a text that holds such a byte itself.
        if (matchFrom(pattern, field.end, line, l + length, captures)) return true;
        captures->pop_back();
      }
      return false;
    }
    return false;  // a pattern this matcher does not know
  }
  // The pattern is used up; bytes left over in the line are a mismatch.
  return l == line.size();
}

// True when the whole line matches; `captures` receives the field texts
// (numbers without their padding, texts without theirs).
bool matchRow(const std::string& pattern, std::string_view line, std::vector<std::string_view>* captures) {
  // The captures are views into `line`, so they hold only as long as the report bytes behind it
  // and only until the next call with the same vector.
  captures->clear();
  return matchFrom(pattern, 0, line, 0, captures);
}

// ------------------------------------------------------------ report cursor

class Cursor {
 public:
  // Keeps references to the report, its name and the failure text and owns none of them; all three
  // must outlive the cursor.
  Cursor(const std::string& bytes, const char* name, std::string* failure)
      : bytes_(bytes), name_(name), failure_(failure) {}

  bool fail(const std::string& why) {
    if (failure_->empty()) *failure_ = std::string(name_) + ", line " + std::to_string(line_ + 1) + ": " + why;
    return false;
  }

  // compare cuts the range at the end of the report, so a text longer than what is left is simply
  // unequal.
  bool startsWith(const std::string& text) const { return bytes_.compare(at_, text.size(), text) == 0; }
  bool atEnd() const { return at_ == bytes_.size(); }

  // The exact text, which spans whole lines.
  bool expect(const std::string& text, const char* what) {
    // The message names the line on which the section should start, not the line inside it that
    // differs; nothing is consumed then.
    if (!startsWith(text)) return fail(std::string("expected ") + what);
    // The newlines of the section are counted so that later messages still give the right line of
    // the report.
    line_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    at_ += text.size();
    return true;
  }

  // The next line without its CR LF.
  bool takeLine(std::string_view* line) {
    std::size_t end = bytes_.find("\r\n", at_);
    // Also what ends the row loops when a foot never comes: at the end of the report there is no
    // further CR LF, and the caller returns false instead of looping on.
    if (end == std::string::npos) return fail("a line without CR LF");
    *line = std::string_view(bytes_).substr(at_, end - at_);
    at_ = end + 2;
    ++line_;
    return true;
  }

  // Back to the start of the line just taken, for a message about it.
  void markLineTaken() { --line_; }
  // Undoes markLineTaken. Only the counter moves in both; the read position stays behind the line.
  void unmarkLineTaken() { ++line_; }

 private:
  const std::string& bytes_;
  const char* name_;
  std::string* failure_;
  std::size_t at_ = 0;
  // Number of lines consumed so far, so the line about to be read is line_ + 1.
  std::size_t line_ = 0;
};

std::string printable(std::string_view line) {
  std::string text;
  for (char c : line) {
    // Without this cast a byte such as 0xBA could be negative where char is signed, and would be
    // printed as FFFFFFBA.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      text += hex;
    }
  }
  return text;
}

// For a line that takeLine has already passed: the counter steps back for the message, so that it
// names this line and not the one after it. Returns false for the caller to hand on.
bool rowFails(Cursor& cursor, const char* what, std::string_view line) {
  cursor.markLineTaken();
  cursor.fail(std::string(what) + " does not match its format: " + printable(line));
  cursor.unmarkLineTaken();
  return false;
}

// Pads as "%-Ns" does: a longer text is kept whole and not cut.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Keeps the low 16 bits and reads them as a signed number: 40000 becomes 40000 - 65536 = -25536.
// checkStat2 compares the printed sessions total with this value.
int16_t low16(std::size_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu)); }

// The zone text of the link table's separator rule: the head of splitField at ":".
std::string zoneText(const std::string& address) {
  // Blanks and colons in front are skipped: "2:5049/12" gives "2". An address of nothing but these
  // gives an empty zone, and one without a later separator is its own zone, up to 79 bytes.
  std::size_t p = address.find_first_not_of(" :");
  if (p == std::string::npos) return "";
  std::size_t end = address.find_first_of(" :", p);
  if (end == std::string::npos) end = address.size();
  return address.substr(p, std::min<std::size_t>(end - p, 79));
}

// ------------------------------------------------------------ the reports

bool checkLineEnds(const std::string& bytes, const char* name, std::string* failure) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The tests for the last and the first byte come first in each half, so the neighbour is read
    // only where there is one.
    bool bare = (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) ||
                (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'));
    if (bare) {
      *failure = std::string(name) + ": a bare CR or LF at byte " + std::to_string(i);
      return false;
    }
  }
  // The size test also keeps size() - 2 from wrapping on an empty report.
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
    *failure = std::string(name) + ": the last line has no CR LF";
    return false;
  }
  const std::string& signOff = frames().signOff;
  // find returns the first place of the block. If that one already ends at the last byte, there
  // can be no earlier copy, so a single search proves both "once" and "at the end".
  std::size_t first = bytes.find(signOff);
  if (first == std::string::npos || first + signOff.size() != bytes.size()) {
    *failure = std::string(name) + ": the sign-off block does not stand once, at the end";
    return false;
  }
  return true;
}

// Start and finish of a session as its stat.1 row shows them: the finish
// hour has 24 added past midnight, as the busy minutes use it.
struct SessionTimes {
  int startH, startM, endH, endM;
};

// A number the row matcher captured: an optional "-" and digits; held at
// a million, far outside what a 16-bit field can print.
int toInt(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  int value = 0;
  // Capping after each digit bounds the next step at 10000009, so no run of digits, however long,
  // overflows an int.
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) value = std::min(value * 10 + (text[i] - '0'), 1000000);
  return negative ? -value : value;
}

// Besides checking the report it collects one entry per row. checkStat3 derives the busy graph
// from these times, and checkStat2 compares their number with the sessions total.
bool checkStat1(const std::string& bytes, std::vector<SessionTimes>* sessions, std::string* failure) {
  const Frames& f = frames();
  Cursor c(bytes, "stat.1", failure);
  if (!c.expect(f.sessionsHead, "the title and head of the Daily Sessions Statistic")) return false;
  std::vector<std::string_view> captures;
  while (!c.startsWith(f.sessionsFoot)) {
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    if (!matchRow(f.sessionRow, line, &captures)) return rowFails(c, "a session row", line);
    // captures: address, three flags, then start h m s and finish h m s
    sessions->push_back({toInt(captures[4]), toInt(captures[5]), toInt(captures[7]), toInt(captures[8])});
  }
  // Each step runs only if the one before it passed, so the first mismatch is the one reported.
  return c.expect(f.sessionsFoot, "the foot of the Daily Sessions Statistic") &&
         c.expect(f.signOff, "the sign-off block") && (c.atEnd() || c.fail("text after the sign-off block"));
}

// Two parallel lists in the order of the stat.3 rows. The address order is then required of the
// link rows in stat.2 and of the blocks in stat.4.
struct GraphRows {
  std::vector<std::string> addresses;
  std::vector<std::string> glyphs;  // 48 bytes per address
};

// The quarter-hour chart of stat.3 from the address rows: glyph j of row
// r is active on its left (right) half when the scaled count of quarter hour
// 2j (2j + 1) reaches the level 10 - r.
std::vector<std::string> expectedChart(const GraphRows& graph) {
  int64_t counts[96] = {};
  for (const std::string& row : graph.glyphs) {
    for (int j = 0; j < 48; ++j) {
      // Unsigned, because the glyph codes are above 0x7F and a negative char would equal none of
      // them. 0xDD is the left half block, 0xDE the right half and 0xDB the full block, which
      // counts for both quarters.
      unsigned char g = static_cast<unsigned char>(row[static_cast<std::size_t>(j)]);
      counts[2 * j] += (g == 0xDD || g == 0xDB) ? 1 : 0;
      counts[2 * j + 1] += (g == 0xDE || g == 0xDB) ? 1 : 0;
    }
  }
  int64_t peak = *std::max_element(counts, counts + 96);
  // With no active quarter hour this avoids a division by zero, and each cell still comes out as a
  // dot, since 0 is below the lowest level, 1.
  if (peak == 0) peak = 1;
  std::vector<std::string> chart;
  for (int r = 0; r < 10; ++r) {
    int level = 10 - r;
    std::string row;
    for (int j = 0; j < 48; ++j) {
      // Integer division scales the count to 0..10. With a peak of 4, a count of 3 gives 30 / 4 =
      // 7 and is drawn on levels 1 to 7, which are rows 3 to 9; the peak itself reaches every
      // level.
      bool first = counts[2 * j] * 10 / peak >= level;
      bool second = counts[2 * j + 1] * 10 / peak >= level;
      row += first ? (second ? '\xDB' : '\xDD') : (second ? '\xDE' : '\xFA');
    }
    chart.push_back(row);
  }
  return chart;
}

// The busy chart from the session times of stat.1, by the busy-minute rule of
// the session close; cells outside 0..95, which times out of range give, are skipped.
std::vector<std::string> expectedBusyRows(const std::vector<SessionTimes>& sessions) {
  // Half hours of two days, the second for sessions that run past midnight. A cell is one byte, so
  // its sum wraps: nine full half hours are 270 minutes and leave 14. Widening the type would
  // change the expected chart.
  uint8_t cells[96] = {};
  auto add = [&cells](int cell, int minutes) {
    if (cell >= 0 && cell < 96) cells[cell] = static_cast<uint8_t>(cells[cell] + minutes);
  };
  for (const SessionTimes& t : sessions) {
    // Minute 30 still belongs to the first half hour, as the test is "> 30". `s` and `e` are the
    // cells of start and finish, `a` and `b` the minutes into them. A session from 23:50 to 24:10
    // has s = 47, a = 20, e = 48, b = 10.
    int s = 2 * t.startH + (t.startM > 30 ? 1 : 0);
    int a = t.startM > 30 ? t.startM - 30 : t.startM;
    int e = 2 * t.endH + (t.endM > 30 ? 1 : 0);
    int b = t.endM > 30 ? t.endM - 30 : t.endM;
    if (e == s) {
      add(s, b - a);
    } else if (e > s) {
      // The cells strictly between start and finish get a full 30 minutes; the two ends get their
      // parts below. For 10:20 to 11:40, cells 21 and 22 get 30 each, cell 23 gets 10 and cell 20
      // gets 10, 80 minutes in all. The clamps keep absurd hours from making a long loop. A finish
      // cell before the start cell adds nothing.
      for (int cell = std::max(s + 1, 0); cell < std::min(e, 96); ++cell) add(cell, 30);
      add(e, b);
      add(s, 30 - a);
    }
  }
  std::vector<std::string> rows;  // the bottom row (n = 0) first
  for (int n = 0; n < 10; ++n) {
    std::string row;
    for (int i = 0; i < 48; ++i) {
      // Folds the second day onto the first, so minutes after midnight show in the early hours.
      // The sum is an int and does not wrap again.
      int minutes = cells[i] + cells[i + 48];
      // A row stays a dot until the minutes pass n * 3; one minute more gives the lower half block
      // and two or more the full block. In row n = 3, 9 minutes give 30 <= 30 and a dot, 10 a half
      // block, 11 a full one.
      row += minutes * 10 / 3 <= n * 10 ? '\xFA' : minutes - n * 3 >= 2 ? '\xDB' : '\xDC';
    }
    rows.push_back(row);
  }
  return rows;
}

// Needs the session times from checkStat1 and fills `graph` for checkStat2 and checkStat4. Both
// charts are recomputed here and compared, the first from the address rows of this same report and
// the second from the times in stat.1.
bool checkStat3(const std::string& bytes, const std::vector<SessionTimes>& sessions, GraphRows* graph,
                std::string* failure) {
  const Frames& f = frames();
  Cursor c(bytes, "stat.3", failure);
  if (!c.expect(f.graphHead, "the title and head of the Daily Sessions Graph")) return false;
  std::vector<std::string_view> captures;
  while (!c.startsWith(f.graphRule)) {
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    if (!matchRow(f.addressRow, line, &captures)) return rowFails(c, "an address row", line);
    // The captures are views that the next matchRow replaces, so address and glyphs are copied
    // into strings.
    graph->addresses.emplace_back(captures[0]);
    graph->glyphs.emplace_back(captures[1]);
  }
  if (!c.expect(f.graphRule, "the rule under the address rows")) return false;
  std::vector<std::string> chart = expectedChart(*graph);
  for (int r = 0; r < 10; ++r) {
    const std::string& rowHead = f.chartHeads[r];
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    // The head is compared first: only when it matches is the line known to be long enough for the
    // second substr, which throws if it starts past the end.
    if (line.substr(0, rowHead.size()) != rowHead || !matchRow(f.chartGlyphs, line.substr(rowHead.size()), &captures)) {
      return rowFails(c, "a chart row", line);
    }
    if (captures[0] != chart[static_cast<std::size_t>(r)]) {
      c.markLineTaken();
      return c.fail("the chart row of level " + std::to_string(10 - r) +
                    " is not the scaled count of the address rows: " + printable(line));
    }
  }
  if (!c.expect(f.graphFoot, "the foot of the Daily Sessions Graph") ||
      !c.expect(f.busyHead, "the title and head of the Daily Busy Graph")) {
    return false;
  }
  std::vector<std::string> busy = expectedBusyRows(sessions);
  // The report prints the highest row first, while busyHeads, busyTails and the expected rows
  // start with the lowest, so n runs downwards.
  for (int n = 9; n >= 0; --n) {
    const std::string& rowHead = f.busyHeads[n];
    const std::string& rowTail = f.busyTails[n];
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    // The length comes first here too, so that the tail can be cut out without going past the end;
    // it also fixes the number of glyphs at 48.
    bool framed = line.size() == rowHead.size() + 48 + rowTail.size() && line.substr(0, rowHead.size()) == rowHead &&
                  line.substr(rowHead.size() + 48) == rowTail;
    if (!framed || !matchRow(f.busyGlyphs, line.substr(rowHead.size(), 48), &captures)) {
      return rowFails(c, "a busy row", line);
    }
    if (captures[0] != busy[static_cast<std::size_t>(n)]) {
      c.markLineTaken();
      return c.fail("the busy row of " + std::to_string(n * 3) +
                    " minutes is not the one the session times of stat.1 give: " + printable(line));
    }
  }
  return c.expect(f.busyFoot, "the foot of the Daily Busy Graph") && c.expect(f.signOff, "the sign-off block") &&
         (c.atEnd() || c.fail("text after the sign-off block"));
}

// Takes its addresses from stat.3, so checkStat3 must have run before. There has to be exactly one
// link row for each address, in the same order.
bool checkStat2(const std::string& bytes, const std::vector<std::string>& addresses, std::size_t sessionRows,
                std::string* failure) {
  const Frames& f = frames();
  Cursor c(bytes, "stat.2", failure);
  if (!c.expect(f.linkHead, "the title and head of the Daily Link Statistic")) return false;
  std::vector<std::string_view> captures;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // No rule is due above the first row; after that one is due wherever the zone changes from one
    // row to the next, so a zone that returns later gets a rule again.
    if (i > 0 && zoneText(addresses[i]) != zoneText(addresses[i - 1])) {
      if (!c.expect(f.zoneRule, "the rule between two zones")) return false;
    }
    // An address longer than 16 bytes widens the row, so the rest of the pattern is applied behind
    // the actual length and not at a fixed column.
    std::string start = f.rowStart + padded(addresses[i], 16);
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    if (line.substr(0, start.size()) != start) {
      return rowFails(c, ("the link row of address " + printable(addresses[i]) + " (as in stat.3)").c_str(), line);
    }
    if (!matchRow(f.linkRowAfterAddress, line.substr(start.size()), &captures)) return rowFails(c, "a link row", line);
  }
  if (!c.expect(f.linkFoot, "the foot of the Daily Link Statistic (as many rows as stat.3 has addresses)") ||
      !c.expect(f.totalsHead, "the title and head of the Total Sessions Statistic")) {
    return false;
  }
  for (int r = 0; r < 5; ++r) {
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    if (!matchRow(f.totalsRows[r], line, &captures)) return rowFails(c, "a totals row", line);
    // The captured text has no padding, so it can be compared directly with the number written
    // out.
    if (r == 2 && captures[0] != std::to_string(low16(sessionRows))) {
      c.markLineTaken();
      return c.fail("the sessions total is not the number of stat.1 rows, " + std::to_string(sessionRows));
    }
  }
  return c.expect(f.totalsFoot, "the foot of the Total Sessions Statistic") &&
         c.expect(f.signOff, "the sign-off block") && (c.atEnd() || c.fail("text after the sign-off block"));
}

// Takes the addresses in stat.3 order from checkStat3. An address may have no block, but the
// blocks that are there must follow that order.
bool checkStat4(const std::string& bytes, const std::vector<std::string>& addresses, std::string* failure) {
  const Frames& f = frames();
  Cursor c(bytes, "stat.4", failure);
  if (!c.expect(f.transfersTitle, "the title of the transfer lists")) return false;
  std::vector<std::string_view> captures;
  std::size_t next = 0;  // blocks come in address order, each address once
  while (!c.startsWith(f.signOff)) {
    std::string_view line;
    if (!c.takeLine(&line)) return false;
    bool found = false;
    // The step in the loop head also runs after a hit, so `next` ends up behind the found address.
    // A repeated or earlier address is therefore searched for only among the later ones and fails.
    for (; next < addresses.size() && !found; ++next) {
      found = line == f.blockAddress + padded(addresses[next], 20);
    }
    if (!found) return rowFails(c, "a block address line (an address of stat.3, in its order)", line);
    if (!c.expect(f.blockHead, "the head of a transfer block")) return false;
    std::size_t rows = 0;
    while (!c.startsWith(f.blockFoot)) {
      if (!c.takeLine(&line)) return false;
      bool matched = false;
      // Once one pattern fits, the short circuit leaves the others untried; a row needs to fit
      // only one of the three.
      for (const std::string& pattern : f.transferRows) matched = matched || matchRow(pattern, line, &captures);
      if (!matched) return rowFails(c, "a transfer row", line);
      ++rows;
    }
    if (rows == 0) return c.fail("a transfer block without rows");
    if (!c.expect(f.blockFoot, "the foot of a transfer block")) return false;
  }
  return c.expect(f.signOff, "the sign-off block") && (c.atEnd() || c.fail("text after the sign-off block"));
}

// ------------------------------------------------------------------- runs

struct Outcome {
  // Stays at -1 until runTvxs has returned, so an Outcome that was never filled does not pass as a
  // success.
  int status = -1;
  std::string console;
  std::string errors;
  std::string reports[4];
};

bool writeWhole(const char* path, const std::string& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

std::string readStream(std::FILE* file) {
  std::string bytes;
  // Brings buffered output into the file before reading starts again from the beginning; the
  // console and error streams come here directly after being written.
  std::fflush(file);
  std::rewind(file);
  char buffer[1 << 14];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  return bytes;
}

bool readWhole(const char* path, std::string* bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  *bytes = readStream(file);
  std::fclose(file);
  return true;
}

// Two streams for the console and the errors, emptied before every run.
std::FILE* emptiedStream(int which) {
  // Created once and used again for each run, which spares two temporary files per run; they stay
  // open until the process ends.
  static std::FILE* streams[2] = {std::tmpfile(), std::tmpfile()};
  std::FILE* stream = streams[which];
  if (stream == nullptr) {
    std::fprintf(stderr, "whole_run_checks: no temporary file\n");
    std::abort();
  }
  // The order matters: old buffered bytes must be out before the file is cut, or they could appear
  // in the next run's text. The rewind then moves the position back to 0, since writing on at the
  // old one would leave a gap of zero bytes.
  std::fflush(stream);
  if (ftruncate(fileno(stream), 0) != 0) std::abort();
  std::rewind(stream);
  return stream;
}

// The first run has no worker; the second has several, on blocks so small
// that lines and pieces cross their edges: from the smallest block the
// reader takes, one piece and a byte, to 63 bytes more, by the length of
// the log, so that the cuts fall on every place of a line.
const RunShape kAlone = {0, 1 << 18};

// Depends on nothing but the length, so the same log gets the same cuts and a failure can be
// repeated. A log of 130 bytes gives 130 % 64 = 2 and blocks of kPieceMax + 3 bytes.
RunShape spreadShape(const std::string& log) { return {3, kPieceMax + 1 + log.size() % 64}; }

// Runs the program on the torvex.log in the current directory and collects all it produced. The
// returned text speaks only of report files that are absent or unreadable; the exit status is
// stored, and judged by checkReports or compareRuns.
std::string run(Outcome* outcome, const RunShape& shape = kAlone) {
  std::FILE* console = emptiedStream(0);
  std::FILE* errors = emptiedStream(1);
  outcome->status = runTvxs(kCheckDate, console, errors, shape);
  outcome->console = readStream(console);
  outcome->errors = readStream(errors);
  for (int i = 0; i < 4; ++i) {
    struct stat info;
    // lstat does not follow links, so a symbolic link under a report's name is seen as such and
    // refused below.
    if (lstat(kReportNames[i], &info) != 0) return std::string(kReportNames[i]) + " was not written";
    if (!S_ISREG(info.st_mode)) return std::string(kReportNames[i]) + " is not a regular file";
    if (!readWhole(kReportNames[i], &outcome->reports[i])) return std::string(kReportNames[i]) + " cannot be read";
  }
  return "";
}

// Works only in a directory that holds nothing else, since any further name is a failure. It
// catches temporary files left behind by a run.
std::string checkDirectory() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return "the current directory cannot be listed";
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order. The expected list is written in sorted order, with "torvex.log"
  // after the "stat." names.
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"stat.1", "stat.2", "stat.3", "stat.4", kLogName};
  if (names == expected) return "";
  std::string listed;
  for (const std::string& name : names) listed += " " + printable(name);
  return "the directory holds" + listed + ", not the log and the four reports";
}

std::string checkReports(const Outcome& o) {
  if (o.status != kExitSuccess) return "exit status " + std::to_string(o.status) + ", not 0";
  if (o.console != frames().signOff) return "the console shows more than the sign-off block: " + printable(o.console);
  if (!o.errors.empty()) return "the error stream shows: " + printable(o.errors);
  std::string failure;
  for (int i = 0; i < 4; ++i) {
    if (!checkLineEnds(o.reports[i], kReportNames[i], &failure)) return failure;
  }
  std::vector<SessionTimes> sessions;
  GraphRows graph;
  // stat.3 is checked before stat.2 because it supplies the addresses that stat.2 and stat.4 are
  // measured against; stat.1 comes first as the source of the session times. The || chain stops at
  // the first report that fails.
  if (!checkStat1(o.reports[0], &sessions, &failure) || !checkStat3(o.reports[2], sessions, &graph, &failure) ||
      !checkStat2(o.reports[1], graph.addresses, sessions.size(), &failure) ||
      !checkStat4(o.reports[3], graph.addresses, &failure)) {
    return failure;
  }
  return "";
}

// The log as a DOS text stream hands it on: cut at the first 0x1A, every
// CR dropped.
std::string asDosText(const std::string& log) {
  // Without a 0x1A, find gives npos and substr keeps the whole log. "a\r\nb\x1A" followed by
  // anything becomes "a\nb".
  std::string text = log.substr(0, log.find('\x1A'));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::string withCrLf(const std::string& log) {
  std::string text;
  for (char c : log) {
    // Puts a CR before each LF without looking for one already there. The caller uses it only on
    // logs that have no CR, so none is doubled.
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// Compares the results byte for byte and returns an empty text when they agree. Only the first
// differing part is named; `what` is the subject of that sentence.
std::string compareRuns(const Outcome& first, const Outcome& other, const char* what) {
  if (other.status != first.status || other.console != first.console || other.errors != first.errors) {
    return std::string(what) + " differs in status or console text";
  }
  for (int i = 0; i < 4; ++i) {
    if (other.reports[i] != first.reports[i]) return std::string(what) + " writes another " + kReportNames[i];
  }
  return "";
}

}  // namespace

// Returns an empty text when all holds, else the first failure. The first run is checked in full
// against the expected layouts; the second, with other workers and blocks, and the third, on a
// rewritten log, only have to give the same result as the first. It writes into the current
// directory and deletes the reports there.
std::string checkWholeRun(const std::string& log) {
  // Reports left from an earlier input would otherwise hide that this run wrote none.
  for (const char* name : kReportNames) std::remove(name);
  if (!writeWhole(kLogName, log)) return "torvex.log cannot be written";
  Outcome first;
  std::string failure = run(&first);
  if (failure.empty()) failure = checkDirectory();
  if (failure.empty()) failure = checkReports(first);
  if (!failure.empty()) return failure;
  Outcome second;
  // The reports of the first run are still in place here, so this run also has to replace existing
  // files.
  failure = run(&second, spreadShape(log));
  if (!failure.empty()) return "second run: " + failure;
  failure = compareRuns(first, second, "the second run");
  if (!failure.empty()) return failure;
  // The same text with the CRs and the tail after a 0x1A gone, or, when the
  // log has neither, with CR LF line ends, must give the same reports.
  std::string variant = asDosText(log);
  const char* what = "the log without its CRs and without what follows a 0x1A";
  // Equality means that the log had neither a CR nor a 0x1A, so dropping them would test nothing
  // new, and the line ends are changed the other way.
  if (variant == log) {
    variant = withCrLf(log);
    what = "the log with CR LF line ends";
  }
  // Still equal means there is no line feed either, as in an empty log; a third run would only
  // repeat the first.
  if (variant == log) return "";
  for (const char* name : kReportNames) std::remove(name);
  if (!writeWhole(kLogName, variant)) return "torvex.log cannot be written";
  Outcome third;
  failure = run(&third);
  if (!failure.empty()) return std::string(what) + ": " + failure;
  return compareRuns(first, third, what);
}

// Checks agreement only: the first shape is the reference and no layout is examined. `count` must
// be at least 1, since shapes[0] is used without a test; with exactly 1 there is nothing to
// compare and the result is empty once that run has written its reports.
std::string checkSameRuns(const std::string& log, const RunShape* shapes, std::size_t count) {
  for (const char* name : kReportNames) std::remove(name);
  if (!writeWhole(kLogName, log)) return "torvex.log cannot be written";
  Outcome first;
  std::string failure = run(&first, shapes[0]);
  if (!failure.empty()) return failure;
  for (std::size_t i = 1; i < count; ++i) {
    Outcome other;
    std::string what = "the run with " + std::to_string(shapes[i].workers) + " workers on blocks of " +
                       std::to_string(shapes[i].blockSize) + " bytes";
    failure = run(&other, shapes[i]);
    // A run that failed to deliver its reports is reported as that and is not compared.
    if (failure.empty()) failure = compareRuns(first, other, what.c_str());
    if (!failure.empty()) return failure;
  }
  return "";
}
