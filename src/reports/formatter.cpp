// The plain rule walks the plan: the bytes of the layout up to a field,
// the field as its conversion prints it (a number's digits by
// std::to_chars), the layout's bytes after the field's room, and so on to
// the end. The fast path in the header prints the same bytes when every
// value fits its room, which is what most rows of the reports are.
#include "reports/formatter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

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
  bool zeros = number && field.zeroPad && !field.leftAlign;
  std::size_t sign = zeros && argument.negative ? 1 : 0;  // the zeros go after the sign
  out->append(shown.data(), sign);
  if (!field.leftAlign) pad(out, padding, zeros ? '0' : ' ');
  out->append(shown.data() + sign, shown.size() - sign);
  if (field.leftAlign) pad(out, padding, ' ');
}

}  // namespace

void ByteBuffer::grow(std::size_t bytes) {
  std::size_t capacity = std::max({2 * capacity_, size_ + bytes + 1, std::size_t{4096}});
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

// Two digits at a time; 32-bit arithmetic is faster.
void writeDigitsBefore(char* end, uint32_t value) {
  for (; value >= 100; value /= 100) std::memcpy(end -= 2, kDigitPairs + std::size_t{2} * (value % 100), 2);
  if (value >= 10) {
    std::memcpy(end - 2, kDigitPairs + std::size_t{2} * value, 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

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
