// tvxs_generate_log: writes a realistic long-layout session log of a chosen
// size, the same bytes for the same arguments on every machine.
//
//   tvxs_generate_log OUTPUT SIZE_BYTES [ADDRESSES [SEED]]
//
// The log is a station that never rotates it: day after day of calls in both
// directions, about one session every twelve lines, each with one to six
// files sent or received, between the status lines a mailer writes (modem
// init, waiting, hangup, outbound summaries, busy numbers, handshakes).
// A few sessions are aborted, a few are cut off by the next connect and a
// few lines are longer than a log line may be. Lines end in CR LF. Writing
// stops at the first session end past SIZE_BYTES.
//
// Beside OUTPUT it writes OUTPUT.counts: lines, closed sessions and the
// transfers recorded in closed sessions, for the figures per second.
//
// The random numbers are the generator's own (splitmix64), so the log does
// not depend on the standard library's distributions.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [low, high].
  long between(long low, long high) {
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<long>(next() % span);
  }

  // True with probability percent / 100.
  bool chance(double percent) { return static_cast<double>(next() % 1000000) < percent * 10000.0; }

  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t state_;
};

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Remote {
  std::string address;
  std::string phone;
  long speed;  // the modem speed of the remote
};

const long kSpeeds[] = {2400, 9600, 14400, 19200, 21600, 28800, 33600};
const char* const kSpeedSuffixes[] = {"/ARQ/LAPM",     "/ARQ/V42bis",          "/ARQ/V42bis",         "/ARQ/V32T",
                                      "/ARQ/V34/LAPM", "/ARQ/V34/LAPM/V42BIS", "/ARQ/V34/LAPM/V42BIS"};
const char* const kNamedFiles[] = {"NODEDIFF.Z18", "FILES.LST",  "README.TXT", "PUZZLE3.ZIP",  "SNDPAK96.ZIP",
                                   "WOBBLE12.ZIP", "TURNIP.TXT", "BAOBAB.NWS", "NODELIST.A52", "INFO.ZIP"};
const char* const kMailExtensions[] = {".PKT", ".TU0", ".TU1", ".MO3", ".WE5", ".FR2"};

class LogWriter {
 public:
  LogWriter(std::FILE* out, uint64_t seed) : out_(out), random_(seed) {}

  Random& random() { return random_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t lines() const { return lines_; }

  // Moves the clock on; a new day starts at midnight.
  void wait(long seconds) {
    clock_ += seconds;
    while (clock_ >= 86400) {
      clock_ -= 86400;
      nextDay();
    }
  }

  void line(char mark, const std::string& text) {
    char head[40];
    long h = clock_ / 3600;
    long m = clock_ / 60 % 60;
    long s = clock_ % 60;
    int length =
        std::snprintf(head, sizeof head, "%c %02d %s %02ld:%02ld:%02ld TVXL ", mark, day_, kMonths[month_], h, m, s);
    write(head, static_cast<std::size_t>(length));
    write(text.data(), text.size());
    write("\r\n", 2);
    ++lines_;
  }

  void flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }

 private:
  void nextDay() {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++day_ <= kDays[month_]) return;
    day_ = 1;
    month_ = (month_ + 1) % 12;
  }

  void write(const char* data, std::size_t length) {
    if (used_ + length > buffer_.size()) flush();
    std::memcpy(buffer_.data() + used_, data, length);
    used_ += length;
    bytes_ += length;
  }

  std::FILE* out_;
  Random random_;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  std::size_t used_ = 0;
  uint64_t bytes_ = 0;
  uint64_t lines_ = 0;
  long clock_ = 4;
  int day_ = 14;
  int month_ = 10;
};

std::vector<Remote> makeRemotes(Random& random, std::size_t count) {
  std::set<std::string> seen;
  std::vector<Remote> remotes;
  while (remotes.size() < count) {
    long zone = random.chance(70) ? 2 : random.between(1, 6);
    // One draw per statement: the order of operands is not fixed in C++.
    long net = random.between(100, 6999);
    long node = random.between(1, 999);
    std::string address = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
    if (random.chance(30)) address += "." + std::to_string(random.between(1, 30));
    if (!seen.insert(address).second) continue;
    std::string phone = "555-0" + std::to_string(random.between(100, 999));
    if (zone != 2) phone = "0-" + std::to_string(zone * 10 + random.between(1, 9)) + "-" + phone;
    remotes.push_back({address, phone, kSpeeds[random.between(0, 6)]});
  }
  return remotes;
}

std::string fileName(Random& random) {
  if (random.chance(20)) return kNamedFiles[random.between(0, 9)];
  uint64_t stem = random.next() & 0xFFFFFFFFull;
  const char* extension = kMailExtensions[random.between(0, 5)];
  char name[16];
  std::snprintf(name, sizeof name, "%08" PRIX64 "%s", stem, extension);
  return name;
}

struct Counts {
  uint64_t sessions = 0;
  uint64_t transfers = 0;
};

class Station {
 public:
  Station(LogWriter& log, const std::vector<Remote>& remotes) : log_(log), remotes_(remotes) {}

  void writeDayStart() {
    log_.line('+', "Begin, TVXL 2.07/DOS, line 1");
    log_.line(':', "Station Teapot Harbour, 2:5049/77");
    modemInit();
  }

  void writeQuietTime() {
    Random& r = log_.random();
    log_.wait(r.between(60, 1500));
    if (r.chance(6)) log_.line(':', "Outbound: " + std::to_string(r.between(1, 5)) + " nodes to poll");
    if (r.chance(3)) log_.line(':', "Memory free " + std::to_string(r.between(200, 600)) + "k, disk free 38M");
    if (r.chance(2)) log_.line(':', "Event 2 started: day mail, until 23:50");
    if (r.chance(1)) overlongLine();
    if (r.chance(4)) busyCall();
  }

  // One call: dialled out or answered, then the session and its hangup.
  void writeSession(Counts* counts) {
    Random& r = log_.random();
    const Remote& remote = pickRemote();
    if (r.chance(45)) {
      log_.line('+', "Dialing " + remote.address + " (" + remote.phone + ")");
      log_.line('#', "Dial ATDT" + remote.phone);
    } else {
      log_.line('+', "Ring");
      log_.line('#', "Answer ATA");
    }
    log_.wait(r.between(15, 30));
    long index = r.between(0, 6);
    long speed = remote.speed < kSpeeds[index] ? remote.speed : kSpeeds[index];
    log_.line('+', "Connect " + std::to_string(speed) + kSpeedSuffixes[index]);
    if (r.chance(8)) handshake();
    log_.wait(r.between(3, 8));
    log_.line(':', "Address:" + remote.address);
    if (r.chance(60)) {
      log_.line('+', "Password ok");
    } else {
      log_.line(':', "Unsecured session");
    }
    bool cutOff = r.chance(0.5);
    Files files = writeTransfers(speed, cutOff);
    if (cutOff) return;  // the next Connect starts afresh
    log_.wait(1);
    if (r.chance(3)) {
      log_.line('!', "Carrier lost, Z transfer incomplete");
      log_.line(':', "Traffic incomplete");
      log_.line('+', "Session aborted");
    } else {
      log_.line(':', "Files in " + std::to_string(files.received) + ", out " + std::to_string(files.sent));
      log_.line('+', "Session ok");
    }
    log_.line('#', "Hangup, DTR dropped");
    if (r.chance(25)) log_.line(':', "Waiting for calls");
    ++counts->sessions;
    counts->transfers += files.received + files.sent;
  }

 private:
  const Remote& pickRemote() {
    // A few remotes call far more often than the rest.
    double u = log_.random().unit();
    return remotes_[static_cast<std::size_t>(u * u * static_cast<double>(remotes_.size()))];
  }

  struct Files {
    uint64_t received = 0;
    uint64_t sent = 0;
  };

  Files writeTransfers(long speed, bool cutOff) {
    Random& r = log_.random();
    const char protocols[] = {'J', 'H', 'Z'};
    char protocol = protocols[r.between(0, 2)];
    long count = r.between(1, 6);
    if (cutOff) count = 1;
    Files files;
    for (long i = 0; i < count; ++i) {
      long size = r.chance(60) ? r.between(200, 12000) : r.between(12000, 400000);
      long cps = speed / 10 * r.between(60, 95) / 100;
      log_.wait(size / (cps > 0 ? cps : 1) + 1);
      bool received = r.chance(50);
      log_.line('*', std::string(1, protocol) + (received ? "-recv " : "-sent ") + std::to_string(size) + "b " +
                         fileName(r) + " cps:" + std::to_string(cps));
      ++(received ? files.received : files.sent);
    }
    return files;
  }

  void modemInit() {
    log_.line('#', "Modem init ATZ &C1 &D2 S0=0 ok");
    log_.line(':', "Waiting for calls");
  }

  void handshake() {
    log_.line(':', "EMSI handshake started");
    log_.line(':', "System Sprocket Valley Hub");
    log_.line(':', "Sysop Ottoline Grubb");
  }

  void overlongLine() {
    log_.line(':',
              "Location Upper Snoozleton by the old mill, second door on the left behind the duck pond, "
              "ring twice");
  }

  void busyCall() {
    const Remote& remote = pickRemote();
    log_.line('+', "Dialing " + remote.address + " (" + remote.phone + ")");
    log_.line('#', "Dial ATDT" + remote.phone);
    log_.wait(20);
    log_.line('!', "Busy");
    log_.line(':', "Call failed, retry in 15 min");
    modemInit();
  }

  LogWriter& log_;
  const std::vector<Remote>& remotes_;
};

bool writeCounts(const std::string& path, const LogWriter& log, const Counts& counts) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fprintf(out, "bytes %" PRIu64 "\nlines %" PRIu64 "\nsessions %" PRIu64 "\ntransfers %" PRIu64 "\n", log.bytes(),
               log.lines(), counts.sessions, counts.transfers);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tvxs_generate_log OUTPUT SIZE_BYTES [ADDRESSES [SEED]]\n", stderr);
    return 2;
  }
  const std::string output = argv[1];
  const uint64_t size = std::strtoull(argv[2], nullptr, 10);
  const long addresses = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 150;
  const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  if (addresses < 1 || addresses > 1000) {
    std::fputs("tvxs_generate_log: ADDRESSES must be 1 to 1000\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) {
    std::perror(output.c_str());
    return 2;
  }
  LogWriter log(out, seed);
  std::vector<Remote> remotes = makeRemotes(log.random(), static_cast<std::size_t>(addresses));
  Station station(log, remotes);
  Counts counts;
  station.writeDayStart();
  while (log.bytes() < size) {
    station.writeQuietTime();
    station.writeSession(&counts);
  }
  log.flush();
  bool written = std::ferror(out) == 0;
  written = std::fclose(out) == 0 && written;
  written = writeCounts(output + ".counts", log, counts) && written;
  if (!written) {
    std::fprintf(stderr, "tvxs_generate_log: cannot write %s\n", output.c_str());
    return 2;
  }
  return 0;
}
