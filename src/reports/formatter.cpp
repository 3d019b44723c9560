// A format arrives translated (format.h): its steps, each a literal run and
// a field, and the room that any print of it takes but for %s arguments
// beyond their widths. A print takes that room in the buffer once and
// writes the steps in turn; a longer %s argument takes more room then.
// Short pieces are written as whole blocks, of which only the first bytes
// count (the buffer has a block of room behind what is written), but read
// only within what they are read from: a short literal run from its step's
// own copy, a padding from a table a block long; anything else is copied as
// long as it is. A number that fits its width is written in place from its
// last digit back, any other with std::to_chars.
#include "reports/formatter.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// The most that a piece written as a block writes behind its end.
constexpr std::size_t kBlock = 32;
static_assert(kShortRun <= kBlock, "a short literal run is written as one block");

// Paddings up to a block long are copied from these, a whole block each.
const char kSpaces[] = "                                ";
const char kZeros[] = "00000000000000000000000000000000";
static_assert(sizeof kSpaces == kBlock + 1 && sizeof kZeros == kBlock + 1, "a block of padding and a NUL");

// 10 to the power of 0 to 19, the largest within 64 bits.
struct PowersOfTen {
  unsigned long long value[20];
};
constexpr PowersOfTen makePowersOfTen() {
  PowersOfTen powers = {};
  unsigned long long power = 1;
  for (unsigned long long& entry : powers.value) {
    entry = power;
    power *= 10;
  }
  return powers;
}
constexpr PowersOfTen kPowersOfTen = makePowersOfTen();

// "00" to "99".
struct DigitPairs {
  char text[200];
};
constexpr DigitPairs makeDigitPairs() {
  DigitPairs pairs = {};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr DigitPairs kDigitPairs = makeDigitPairs();

// The decimal digits of `magnitude`, two at a time, ending just before
// `end`.
template <typename Unsigned>
void writeDigits(char* end, Unsigned magnitude) {
  while (magnitude >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs.text + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(end - 2, kDigitPairs.text + 2 * magnitude, 2);
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
}

// Writes formatted output into the room of a format, or grows the buffer
// for a %s argument longer than its field.
class FieldWriter {
 public:
  FieldWriter(ByteBuffer* buffer, std::size_t room)
      : buffer_(buffer), start_(buffer->room(room + kBlock)), at_(start_) {}
  ~FieldWriter() { buffer_->commit(static_cast<std::size_t>(at_ - start_)); }
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  void literal(const char* bytes, const FormatStep& step) {
    if (step.literalLength <= kShortRun) {
      std::memcpy(at_, step.shortLiteral, kShortRun);
      at_ += step.literalLength;
    } else {
      put(bytes + step.literalStart, step.literalLength);
    }
  }

  // Room for a %s argument of `length` bytes, more than its field's room,
  // and for the `roomAfter` bytes of the rest of the print.
  void widen(std::size_t length, std::size_t roomAfter) {
    buffer_->commit(static_cast<std::size_t>(at_ - start_));
    start_ = at_ = buffer_->room(length + roomAfter + kBlock);
  }

  void text(const FormatField& field, const char* text, std::size_t length) {
    std::size_t padding = field.width > length ? field.width - length : 0;
    if (!field.leftAlign) pad(padding, ' ');
    put(text, length);
    if (field.leftAlign) pad(padding, ' ');
  }

  void character(const FormatField& field, char c) {
    std::size_t padding = field.width > 1 ? field.width - 1 : 0;
    if (!field.leftAlign) pad(padding, ' ');
    *at_++ = c;
    if (field.leftAlign) pad(padding, ' ');
  }

  // A number that fills its width at most, right-aligned, is written there
  // from its last digit back; any other as its digits, padded.
  template <typename Number>
  void number(const FormatField& field, Number value) {
    using Magnitude = unsigned long long;
    bool negative = value < 0;
    Magnitude magnitude = negative ? 0 - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
    std::size_t width = field.width;
    if (!negative && !field.leftAlign && width > 0 && width < 20 && magnitude < kPowersOfTen.value[width]) {
      pad(width, field.zeroPad ? '0' : ' ');
      writeDigitsBefore(at_, magnitude);
      return;
    }
    char digits[format_rules::kNumberRoom];
    std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    std::size_t padding = width > length ? width - length : 0;
    if (field.leftAlign) {
      put(digits, length);
      pad(padding, ' ');
    } else if (field.zeroPad) {
      std::size_t sign = negative ? 1 : 0;
      put(digits, sign);
      pad(padding, '0');
      put(digits + sign, length - sign);
    } else {
      pad(padding, ' ');
      put(digits, length);
    }
  }

 private:
  // Most addresses and file names are 8 to 16 bytes long: two moves, which
  // may overlap, copy them without a call.
  void put(const char* text, std::size_t length) {
    if (length >= 8 && length <= 16) {
      std::memcpy(at_, text, 8);
      std::memcpy(at_ + length - 8, text + length - 8, 8);
    } else {
      std::memcpy(at_, text, length);
    }
    at_ += length;
  }

  void pad(std::size_t count, char c) {
    if (count <= kBlock) {
      std::memcpy(at_, c == '0' ? kZeros : kSpaces, kBlock);
      at_ += count;
      return;
    }
    std::memset(at_, c, count);
    at_ += count;
  }

  ByteBuffer* buffer_;
  char* start_;
  char* at_;
};

}  // namespace

// Numbers of 32 bits are divided in 32-bit arithmetic, which is faster.
void writeDigitsBefore(char* end, unsigned long long magnitude) {
  if (magnitude <= UINT32_MAX) {
    writeDigits(end, static_cast<uint32_t>(magnitude));
  } else {
    writeDigits(end, magnitude);
  }
}

void ByteBuffer::append(const char* text, std::size_t length) {
  if (length == 0) return;  // an empty buffer has no bytes to copy to
  std::memcpy(room(length), text, length);
  commit(length);
}

void ByteBuffer::grow(std::size_t bytes) {
  std::size_t capacity = capacity_ * 2 > size_ + bytes ? capacity_ * 2 : size_ + bytes;
  if (capacity < 4096) capacity = 4096;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void formatInto(ByteBuffer* out, const FormatPlan& format, const FormatArgument* arguments) {
  FieldWriter writer(out, format.steps[0].room);
  for (const FormatStep* step = format.steps;; ++step) {
    writer.literal(format.bytes, *step);
    const FormatField& field = step->field;
    switch (field.conversion) {
      case Conversion::kNone: return;
      case Conversion::kText: {
        std::size_t length = std::strlen(arguments->text);
        if (length > field.room) writer.widen(length, step[1].room);
        writer.text(field, arguments->text, length);
        break;
      }
      case Conversion::kCharacter: writer.character(field, static_cast<char>(arguments->integer)); break;
      case Conversion::kInt:
      case Conversion::kLongLong: writer.number(field, arguments->integer); break;
      case Conversion::kUnsigned:
      case Conversion::kUnsignedLongLong: writer.number(field, arguments->natural); break;
    }
    ++arguments;
  }
}

void formatInteger(char* text, long long value) {
  std::to_chars_result written = std::to_chars(text, text + kIntegerTextSize - 1, value);
  *written.ptr = '\0';
}

void formatBytes(char* text, double bytes) { formatInteger(text, wholeBytes(bytes)); }
