/*
 * Keeps step marks in a fixed-layout file: a 64-byte header with the magic text, then 256-byte
 * slots, slot n at 64 + n × 256. Write encodes one mark into a zeroed slot buffer, stores a
 * checksum of bytes 8 to 255 in the first 8 bytes, and writes the slot with one pwrite. Clear
 * writes zeros over a slot. Read is static: it loads the whole file, checks the header, keeps only
 * slots whose checksum, state and lengths hold, and orders them by Sequence. The constructor
 * truncates the file, so each instance starts from an empty file with only the header.
 */
#include "engine/vel_journalmarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/vel_journal.h"

namespace {

// Header: this text, zero-padded. Slot: checksum, sequence, run, key, result (8 bytes each),
// state, doubt and the three lengths (1 byte each), then phase, step and value.
constexpr char kMagic[] = "tickora journal marks 1\n";
constexpr size_t kHeaderSize = 64;
constexpr size_t kSlotSize = 256;
// 8 bytes of checksum + 4 numbers × 8 bytes + 5 single bytes = 45; the texts start here.
constexpr size_t kFixedSize = 45;
// 256 − 45 = 211 bytes shared by phase, step and value together.
constexpr size_t kTextRoom = kSlotSize - kFixedSize;

// Far above what the journal's slots can fill.
constexpr size_t kLargest = 16 * 1024 * 1024;

using TSlotBytes = std::array<unsigned char, kSlotSize>;

// FNV-1a over everything after the checksum: an empty (zero) slot never passes.
uint64_t Checksum(const TSlotBytes& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Starting at byte 8 keeps the stored checksum out of its own hash.
  for (size_t i = 8; i < kSlotSize; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

template <typename T>
void Put(TSlotBytes& bytes, size_t at, T value) {
  // memcpy keeps the odd offsets well defined; numbers are stored in this machine's byte order.
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
T Get(const TSlotBytes& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

TVelJournalMarks::TVelJournalMarks(const std::string& fileName) : fileName_(fileName) {
  // O_TRUNC empties whatever marks the file held, so marks left by a process that died are lost
  // unless they were read before this.
  fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw EVelJournalError("Cannot create the journal's marks " + QuotedFileName(fileName) + ": " +
                           std::strerror(errno));
  // A file left by someone else's umask or an older copy is made the owner's own.
  ::fchmod(fd_, 0600);
  std::array<char, kHeaderSize> header{};
  std::memcpy(header.data(), kMagic, sizeof kMagic - 1);
  try {
    // The header goes first so Read recognises the file. On failure the descriptor is closed here,
    // because the destructor does not run for a constructor that throws.
    WriteAt(header.data(), header.size(), 0);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TVelJournalMarks::~TVelJournalMarks() {
  if (fd_ >= 0) ::close(fd_);
}

bool TVelJournalMarks::Fits(const TVelStepMark& mark) {
  // Each length is kept in one byte, so each text may be at most 255 bytes, and together they must
  // fit the 211 bytes of text room. For example, 100 + 100 + 20 = 220 does not fit.
  return mark.Phase.size() <= 255 && mark.Step.size() <= 255 && mark.Value.size() <= 255 &&
         mark.Phase.size() + mark.Step.size() + mark.Value.size() <= kTextRoom;
}

void TVelJournalMarks::WriteAt(const void* data, size_t size, uint64_t offset) const {
  const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
  // A short write without -1 is reported as a full disk; errno only explains a negative result.
  if (written != static_cast<ssize_t>(size))
    throw EVelJournalError(
        "The journal's marks " + QuotedFileName(fileName_) +
        " cannot be written: " + (written < 0 ? std::strerror(errno) : "the disk is full"));
}

void TVelJournalMarks::Write(uint32_t slot, const TVelStepMark& mark) {
  // Zero-filled so the unused text room hashes the same when the slot is read back.
  TSlotBytes bytes{};
  Put(bytes, 8, mark.Sequence);
  Put(bytes, 16, mark.Run);
  Put(bytes, 24, mark.Key);
  Put(bytes, 32, mark.Result);
  bytes[40] = static_cast<unsigned char>(mark.State);
  bytes[41] = mark.Doubt ? 1 : 0;
  bytes[42] = static_cast<unsigned char>(mark.Phase.size());
  bytes[43] = static_cast<unsigned char>(mark.Step.size());
  bytes[44] = static_cast<unsigned char>(mark.Value.size());
  size_t at = kFixedSize;
  // The texts are packed back to back in this order; Read splits them again with the three lengths
  // at 42 to 44.
  for (const std::string* text : {&mark.Phase, &mark.Step, &mark.Value}) {
    std::memcpy(bytes.data() + at, text->data(), text->size());
    at += text->size();
  }
  // The checksum is computed last, over the finished slot, so a slot half written when power was
  // lost fails the check.
  Put(bytes, 0, Checksum(bytes));
  WriteAt(bytes.data(), bytes.size(), kHeaderSize + uint64_t{slot} * kSlotSize);
}

void TVelJournalMarks::Clear(uint32_t slot) {
  const TSlotBytes empty{};
  // Zeros overwrite the slot instead of shrinking the file, so the offsets of later slots stay
  // put.
  WriteAt(empty.data(), empty.size(), kHeaderSize + uint64_t{slot} * kSlotSize);
}

void TVelJournalMarks::Remove() {
  ::unlink(fileName_.c_str());
}

std::vector<TVelStepMark> TVelJournalMarks::Read(const std::string& fileName) {
  std::vector<TVelStepMark> marks;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file means no marks were left behind.
    if (errno == ENOENT) return marks;
    throw EVelJournalError("The journal's marks " + QuotedFileName(fileName) +
                           " cannot be read: " + std::strerror(errno));
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw EVelJournalError("The journal's marks " + QuotedFileName(fileName) +
                             " cannot be read: " + std::strerror(error));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
    // The journal's slots fill about a megabyte at most: more is not a file of marks.
    if (content.size() > kLargest) break;
  }
  ::close(fd);
  // Created and killed before its header: it holds nothing.
  if (content.empty()) return marks;
  // Refused when the file is shorter than the header, has passed kLargest (the loop stopped
  // there), or lacks the magic text.
  if (content.size() < kHeaderSize || content.size() > kLargest ||
      content.compare(0, sizeof kMagic - 1, kMagic) != 0)
    throw EVelJournalError("The journal's marks " + QuotedFileName(fileName) +
                           " cannot be read: it is not a file of journal marks");
  // A trailing partial slot is ignored.
  for (size_t at = kHeaderSize; at + kSlotSize <= content.size(); at += kSlotSize) {
    TSlotBytes bytes;
    std::memcpy(bytes.data(), content.data() + at, kSlotSize);
    if (Get<uint64_t>(bytes, 0) != Checksum(bytes)) continue;
    TVelStepMark mark;
    mark.Sequence = Get<uint64_t>(bytes, 8);
    mark.Run = Get<int64_t>(bytes, 16);
    mark.Key = Get<int64_t>(bytes, 24);
    mark.Result = Get<int64_t>(bytes, 32);
    const unsigned state = bytes[40];
    const size_t lengths[] = {bytes[42], bytes[43], bytes[44]};
    // The state must be one of the three enum values. Lengths adding up past the text room would
    // read beyond the slot, so such slots are skipped, like a bad checksum.
    if (state < 1 || state > 3 || lengths[0] + lengths[1] + lengths[2] > kTextRoom) continue;
    mark.State = static_cast<TVelMarkState>(state);
    mark.Doubt = bytes[41] != 0;
    size_t text = kFixedSize;
    std::string* fields[] = {&mark.Phase, &mark.Step, &mark.Value};
    for (int i = 0; i < 3; ++i) {
      fields[i]->assign(reinterpret_cast<const char*>(bytes.data()) + text, lengths[i]);
      text += lengths[i];
    }
    marks.push_back(std::move(mark));
  }
  // A slot's position says nothing about age. Sorting by Sequence puts a later mark of a step
  // after the earlier one.
  std::sort(marks.begin(), marks.end(),
            [](const TVelStepMark& a, const TVelStepMark& b) { return a.Sequence < b.Sequence; });
  return marks;
}
