// The plain rule walks the plan: the bytes of the layout up to a field,
// the field as its conversion prints it (a number's digits by
// std::to_chars), the layout's bytes after the field's room, and so on to
// the end. The fast path in the header prints the same bytes when every
// value fits its room, which is what most rows of the reports are.
#include "reports/formatter.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// "00" to "99".
struct DigitPairs {
  char text[200];
};
constexpr DigitPairs kDigitPairs = [] {
  DigitPairs pairs = {};
  for (int i = 0; i < 200; ++i) pairs.text[i] = static_cast<char>('0' + (i % 2 == 0 ? i / 20 : i / 2 % 10));
  return pairs;
}();

template <typename Unsigned>
void writeDigits(char* end, Unsigned value) {
  for (; value >= 100; value /= 100) std::memcpy(end -= 2, kDigitPairs.text + 2 * (value % 100), 2);
  if (value >= 10) {
    std::memcpy(end - 2, kDigitPairs.text + 2 * value, 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

void pad(ByteBuffer* out, std::size_t count, char c) {
  std::memset(out->room(count), c, count);
  out->commit(count);
}

void printField(ByteBuffer* out, const FormatField& field, const FormatArgument& argument) {
  char digits[24] = {'-'};
  std::string_view shown = argument.text;
  bool number = field.kind != 's' && field.kind != 'c';
  if (field.kind == 'c') {
    digits[0] = static_cast<char>(argument.magnitude);
    shown = {digits, 1};
  } else if (number) {
    char* end = std::to_chars(digits + 1, digits + sizeof digits, argument.magnitude).ptr;
    char* start = argument.negative ? digits : digits + 1;
    shown = {start, static_cast<std::size_t>(end - start)};
  }
  std::size_t padding = field.width > shown.size() ? field.width - shown.size() : 0;
  if (field.leftAlign) {
    out->append(shown.data(), shown.size());
    pad(out, padding, ' ');
    return;
  }
  bool zeros = number && field.zeroPad;
  std::size_t sign = zeros && argument.negative ? 1 : 0;  // the zeros go after the sign
  out->append(shown.data(), sign);
  pad(out, padding, zeros ? '0' : ' ');
  out->append(shown.data() + sign, shown.size() - sign);
}

}  // namespace

void writeDigitsBefore(char* end, unsigned long long value) { writeDigits(end, value); }

void writeDigitsBefore(char* end, uint32_t value) { writeDigits(end, value); }

void formatInto(ByteBuffer* out, const FormatPlan& plan, const FormatArgument* arguments) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < plan.fieldCount; ++i) {
    const FormatField& field = plan.fields[i];
    out->append(plan.bytes + from, field.at - from);
    printField(out, field, arguments[i]);
    from = field.at + field.room;
  }
  out->append(plan.bytes + from, plan.length - from);
}
