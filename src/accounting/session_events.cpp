// The session's two lists start at two sentinel nodes that belong to the
// session events and are used again by every "Connect"; session_close hands
// what follows them to the link record. The files of a session go, from its
// first one on, into the store of the record of the session's address as it
// stands then, where they nearly always end, or into the shared store when
// that address has no record yet. The store is chosen by each address line
// that comes before the first file, and by the first file itself only when
// no address line came before it. A session cut off by the next "Connect"
// is never shown anywhere, so its store is rewound to where its files began.
#include "accounting/session_events.h"

#include <cstdint>
#include <cstring>

#include "accounting/records.h"
#include "intake/byte_blocks.h"
#include "intake/driver.h"
#include "intake/scratch.h"
#include "intake/tokenizer.h"

namespace {

TransferRecord g_sentSentinel("");
TransferRecord g_receivedSentinel("");
TransferStore* g_filesStore = nullptr;  // null until chosen
TransferPoolMark g_filesStart = {};
// The record of the session's address as it stands, once the choice of the
// files' store has looked it up; null until then, when the lookup found
// none, and whenever the address changes.
LinkRecord* g_addressRecord = nullptr;

void startTransferLists() {
  g_sentSentinel.next = nullptr;
  g_receivedSentinel.next = nullptr;
  g_session.sentHead = g_session.sentTail = &g_sentSentinel;
  g_session.receivedHead = g_session.receivedTail = &g_receivedSentinel;
}

void resetSessionCounters() {
  std::memset(g_session.address, 0, sizeof g_session.address);
  g_addressRecord = nullptr;
  g_session.maxCps = g_session.avgCps = g_session.minCps = 0;
  g_session.sessions = g_session.onlineH = g_session.onlineM = g_session.onlineS = 0;
  g_session.bytesReceived = g_session.bytesSent = 0.0;
  g_session.protocolFlag = '-';
  g_session.passwordFlag = '-';
}

// Selects rather than branches: whether a file is faster or slower than
// those before it is as good as random.
void updateSpeedFigures(int16_t cps, double size) {
  int16_t lowest = g_session.minCps;
  int16_t highest = g_session.maxCps;
  bool counted = cps != 0;
  bool lower = counted & ((lowest == 0) | (lowest > cps));
  bool higher = counted & (highest < cps);
  g_session.minCps = static_cast<int16_t>(lowest + lower * (cps - lowest));
  g_session.maxCps = static_cast<int16_t>(highest + higher * (cps - highest));
  double before = g_session.bytesReceived + g_session.bytesSent;
  double total = before + size;
  if (total != 0.0) g_session.avgCps = toInt16Clamped((g_session.avgCps * before + cps * size) / total);
}

void chooseFilesStore() {
  g_addressRecord = findLink(g_session.address);
  g_filesStore = g_addressRecord != nullptr ? transferStoreOf(g_addressRecord) : sharedTransferStore();
  g_filesStart = markTransferPool(g_filesStore);
}

// An address line before the session's first file chooses the store again;
// once files lie in a store, they stay there.
void chooseFilesStoreBeforeFiles() {
  if (g_sentSentinel.next == nullptr && g_receivedSentinel.next == nullptr) chooseFilesStore();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm:ss" and nothing more, as the mailer writes every time: the field
// splits at the colons would give its three pairs of digits.
bool isPlainTime(const char* word) {
  return isDigit(word[0]) && isDigit(word[1]) && word[2] == ':' && isDigit(word[3]) && isDigit(word[4]) &&
         word[5] == ':' && isDigit(word[6]) && isDigit(word[7]) && word[8] == '\0';
}

int twoDigits(const char* digits) { return 10 * (digits[0] - '0') + (digits[1] - '0'); }

// The byte sum and the list tail of each direction, 0 sent and 1 received,
// taken by index: the direction of a file is as good as random.
double* const kByteSums[2] = {&g_session.bytesSent, &g_session.bytesReceived};
TransferRecord** const kTails[2] = {&g_session.sentTail, &g_session.receivedTail};

void appendTransfer(std::size_t received, TransferRecord* node) {
  TransferRecord*& tail = *kTails[received];
  tail->next = node;
  tail = node;
}

// How many bytes from `word` on lie in the line buffer, where the words of
// the line are; 0 for a word elsewhere.
std::size_t readableInLine(const char* word) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(word) - reinterpret_cast<std::uintptr_t>(g_scratch[kLineSlot]);
  return at < kScratchSize ? kScratchSize - at : 0;
}

// Whether `bytes` bytes from `word` on lie in the line buffer: one test.
bool hasBytesInLine(const char* word, std::size_t bytes) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(word) - reinterpret_cast<std::uintptr_t>(g_scratch[kLineSlot]);
  return at <= kScratchSize - bytes;
}

// A mark on every byte of `values` (text bytes each XORed with '0') that
// was not a digit: digits became 0 to 9, and adding 0x76 to the low seven
// bits of any other byte without its top bit reaches 0x80, with no carry.
uint64_t nonDigitBytes(uint64_t values) {
  using byte_blocks::kEveryByte;
  return (((values & byte_blocks::kLowSevenBits) + kEveryByte * 0x76) | values) & (kEveryByte * 0x80);
}

// The number of the first `length` (1 to 8) digit values of a block:
// shifted to its end behind leading zeros, then neighbours joined in pairs,
// fours and eights, no lane ever carrying into the next.
int32_t digitsValue(uint64_t values, std::size_t length) {
  uint64_t v = values << (8 * (8 - length));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  return static_cast<int32_t>(v);
}

// A number as the mailer writes it: one to nine digits from the first
// character on, which read the same with the number rules and cannot wrap.
// Its value, and where it ends; end null for any other text. Up to seven
// digits with what ends them are read as one block, with no branch on
// their count, where eight bytes from `text` on may be read (`blockReadable`).
struct PlainNumber {
  int32_t value;
  char* end;
};
inline PlainNumber readPlainNumber(char* text, bool blockReadable) {
  if (byte_blocks::kBlocksFindFirst && blockReadable) {
    uint64_t values = byte_blocks::load8(text) ^ (byte_blocks::kEveryByte * '0');
    uint64_t marks = nonDigitBytes(values);
    if (marks != 0) {
      std::size_t length = byte_blocks::firstMarkedByte(marks);
      if (length == 0) return {0, nullptr};
      return {digitsValue(values, length), text + length};
    }
  }
  int32_t value = 0;
  char* p = text;
  while (isDigit(*p) && p - text < 9) value = value * 10 + (*p++ - '0');
  if (p == text || isDigit(*p)) return {0, nullptr};
  return {value, p};
}

// The number before the first "/" of the connect word. When the word opens
// with a digit, the head of its split at "/" is a prefix of it whose digits
// are the word's own leading digits, so the word can be read as it stands,
// and a plain number at its start is the speed.
int32_t readConnectSpeed(char* word) {
  PlainNumber plain = readPlainNumber(word, hasBytesInLine(word, 8));
  if (plain.end != nullptr) return plain.value;
  if (isDigit(word[0])) return parseInt32(word);
  splitField(word, g_scratch[7], g_scratch[0], '/');
  return parseInt32(g_scratch[7]);
}

// The size word without its last character, shortened in place. A word of
// plain digits and one letter, as "8208b", is read at once; any other by
// the general rule.
int32_t readSizeWord(char* word) {
  PlainNumber plain = readPlainNumber(word, hasBytesInLine(word, 8));
  if (plain.end != nullptr && plain.end[0] != '\0' && plain.end[1] == '\0') {
    plain.end[0] = '\0';
    return plain.value;
  }
  std::size_t length = std::strlen(word);
  if (length > 0) word[length - 1] = '\0';
  return parseInt32(word);
}

// The speed word from its fifth character on; 0 when it has no more than
// four, as "cps:" alone. The four are tested in one block where the line
// buffer holds it.
int16_t readCpsWord(char* word) {
  bool blocksReadable = hasBytesInLine(word, 4 + 8);
  constexpr uint64_t kFirstFive = 0x8080808080ull;
  if (byte_blocks::kBlocksFindFirst && blocksReadable) {
    if ((byte_blocks::zeroBytes(byte_blocks::load8(word)) & kFirstFive) != 0) return 0;
  } else if (word[1] == '\0' || word[2] == '\0' || word[3] == '\0' || word[4] == '\0') {
    return 0;
  }
  char* text = word + 4;
  PlainNumber plain = readPlainNumber(text, blocksReadable);
  return plain.end != nullptr ? wrap16(plain.value) : parseInt16(text);
}

bool isAddressBreak(char c) { return c == ':' || c == ' '; }

// Where the head of a split at ":" that starts at `text` ends: at its first
// ":", space or NUL, found a block at a time while `readable` bytes from
// `text` on allow it.
const char* headEnd(const char* text, std::size_t readable) {
  std::size_t n = 0;
  for (; n + 8 <= readable; n += 8) {
    uint64_t block = byte_blocks::load8(text + n);
    uint64_t marks =
        byte_blocks::bytesEqual(block, ':') | byte_blocks::bytesEqual(block, ' ') | byte_blocks::zeroBytes(block);
    if (marks != 0) return text + n + byte_blocks::firstMarkedByte(marks);
  }
  const char* p = text + n;
  while (*p != '\0' && !isAddressBreak(*p)) ++p;
  return p;
}

// Copies the text at `source`, at most g_splitMaxTail characters, and a NUL
// into `target` (kAddressSize bytes); whole blocks while `readable` bytes
// from `source` on allow them, the NUL and what follows it in its block
// included.
void copyTail(char* target, const char* source, std::size_t readable) {
  std::size_t room = readable < kAddressSize ? readable : kAddressSize;
  std::size_t n = 0;
  for (; n + 8 <= room; n += 8) {
    uint64_t block = byte_blocks::load8(source + n);
    std::memcpy(target + n, &block, sizeof block);
    if (byte_blocks::zeroBytes(block) != 0) return;
  }
  for (; n < static_cast<std::size_t>(g_splitMaxTail) && source[n] != '\0'; ++n) target[n] = source[n];
  target[n] = '\0';
}

}  // namespace

int16_t g_inSession = 0;
int16_t g_startH, g_startM, g_startS;
int16_t g_endH, g_endM, g_endS;
int16_t g_durH, g_durM, g_durS;

void resetSessionEvents() {
  g_inSession = 0;
  g_startH = g_startM = g_startS = 0;
  g_endH = g_endM = g_endS = 0;
  g_durH = g_durM = g_durS = 0;
  g_sentSentinel.next = g_receivedSentinel.next = nullptr;
  g_filesStore = nullptr;
  g_addressRecord = nullptr;
}

LinkRecord* findOrCreateSessionRecord() {
  return g_addressRecord != nullptr ? g_addressRecord : findOrCreateLink(g_session.address);
}

bool sessionFilesAreIn(const LinkRecord* record) { return g_filesStore != nullptr && g_filesStore == record->files; }

void releaseSessionFiles() {
  if (g_filesStore != nullptr) releaseTransfersSince(g_filesStore, g_filesStart);
  g_filesStore = nullptr;
}

void readTimeOfDay(const char* word, int16_t* hours, int16_t* minutes, int16_t* seconds) {
  if (byte_blocks::kBlocksFindFirst && hasBytesInLine(word, 9) && word[8] == '\0') {
    // "hh:mm:ss" XORed with "00::00::00" is six digit values and two zero
    // bytes; each pair is then joined in the byte of its first digit.
    constexpr uint64_t kColons = uint64_t{0xFF} << 16 | uint64_t{0xFF} << 40;
    uint64_t values =
        byte_blocks::load8(word) ^ (byte_blocks::kEveryByte * '0') ^ (kColons & (byte_blocks::kEveryByte * 0x0A));
    if (nonDigitBytes(values) == 0 && (values & kColons) == 0) {
      uint64_t pairs = values * 10 + (values >> 8);
      *hours = static_cast<int16_t>(pairs & 0xFF);
      *minutes = static_cast<int16_t>((pairs >> 24) & 0xFF);
      *seconds = static_cast<int16_t>((pairs >> 48) & 0xFF);
      return;
    }
  }
  if (isPlainTime(word)) {
    *hours = static_cast<int16_t>(twoDigits(word));
    *minutes = static_cast<int16_t>(twoDigits(word + 3));
    *seconds = static_cast<int16_t>(twoDigits(word + 6));
    return;
  }
  splitField(word, g_scratch[7], g_scratch[0], ':');
  *hours = parseInt16(g_scratch[7]);
  splitField(g_scratch[0], g_scratch[7], g_scratch[2], ':');
  *minutes = parseInt16(g_scratch[7]);
  *seconds = parseInt16(g_scratch[2]);
}

void beginSession() {
  if (g_inSession != 0) releaseSessionFiles();
  g_filesStore = nullptr;
  g_inSession = 1;
  int32_t speed = readConnectSpeed(g_words[g_keywordWord + 1]);
  g_session.connectSpeed = speed < 0 ? 0 : speed;
  resetSessionCounters();
  g_startH = g_startM = g_startS = 0;
  g_endH = g_endM = g_endS = 0;
  readTimeOfDay(g_words[g_timeWord], &g_startH, &g_startM, &g_startS);
  startTransferLists();
}

// The tail of the split, at most 79 characters, goes straight into the
// 80-byte address rather than through slot 0 and a copy: nothing reads the
// working text back. A word of the line buffer is split in place, as
// splitField splits it, with its head passed over rather than copied and its
// tail copied in whole blocks while the buffer holds them.
static_assert(kAddressSize > static_cast<std::size_t>(g_splitMaxTail), "the address holds a whole tail");
void takeAddress() {
  g_addressRecord = nullptr;
  const char* word = g_words[g_keywordWord];
  std::size_t readable = readableInLine(word);
  if (!byte_blocks::kBlocksFindFirst || readable == 0) {
    splitField(word, g_scratch[7], g_session.address, ':');
    chooseFilesStoreBeforeFiles();
    return;
  }
  const char* p = word;
  while (isAddressBreak(*p)) ++p;
  p = headEnd(p, readable - static_cast<std::size_t>(p - word));
  while (isAddressBreak(*p)) ++p;
  copyTail(g_session.address, p, readable - static_cast<std::size_t>(p - word));
  chooseFilesStoreBeforeFiles();
}

void addTransfer(char protocol, char direction) {
  g_session.protocolFlag = protocol;
  char* cpsWord = g_words[g_keywordWord + 3];
  if (cpsWord[0] == '\0') return;
  double size = readSizeWord(g_words[g_keywordWord + 1]);
  if (size == 0.0) return;
  int16_t cps = readCpsWord(cpsWord);
  updateSpeedFigures(cps, size);
  std::size_t received = direction == 'i' ? 1 : 0;
  *kByteSums[received] += size;
  if (g_filesStore == nullptr) chooseFilesStore();
  const char* name = g_words[g_keywordWord + 2];
  TransferRecord* node = newTransferRecord(g_filesStore, name, readableInLine(name));
  node->size = size;
  node->protocol = protocol;
  node->cps = cps;
  appendTransfer(received, node);
}
