/*
 * Saves the bytes that a write is about to replace and puts them back if that write was cut off.
 * undo_records maps a disk range to ranges of the image file, encode_undo_journal packs such
 * records and closes them with a hash, and roll_back decodes the journal and writes the records
 * back. The journal has to be stored whole before the first of the writes it covers.
 */
#include "disk_image/undo_journal.h"

#include <cstring>

namespace {

constexpr std::string_view magic = "VUSKUNDO";
constexpr std::uint32_t version = 1;
// The header is 8 bytes of magic and two 4-byte fields; each record starts with an 8-byte offset
// and a 4-byte length.
constexpr std::size_t header_bytes = 16, record_header = 12, hash_bytes = 8;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

void put_le64(std::string& out, std::uint64_t value) {
  char at[8];
  put_le32(at, static_cast<std::uint32_t>(value));
  put_le32(at + 4, static_cast<std::uint32_t>(value >> 32));
  out.append(at, 8);
}

std::uint64_t le64(const char* at) { return le32(at) | static_cast<std::uint64_t>(le32(at + 4)) << 32; }

}  // namespace

bool undo_records(const Disk& disk, std::uint64_t disk_offset, std::string_view bytes,
                  std::vector<UndoRecord>& records) {
  std::vector<ImageRun> runs;
  if (!disk_runs(disk, disk_offset, bytes.size(), runs)) return false;
  // A disk range may be scattered over the file, so each run takes its own length from the front
  // of the bytes left. New records are added behind those already in the list.
  for (const ImageRun& run : runs) {
    records.push_back({run.offset, std::string(bytes.substr(0, static_cast<std::size_t>(run.length)))});
    bytes.remove_prefix(static_cast<std::size_t>(run.length));
  }
  return true;
}

std::string encode_undo_journal(const std::vector<UndoRecord>& records) {
  std::string out(magic);
  char field[4];
  put_le32(field, version);
  out.append(field, 4);
  put_le32(field, static_cast<std::uint32_t>(records.size()));
  out.append(field, 4);
  for (const UndoRecord& record : records) {
    put_le64(out, record.offset);
    put_le32(field, static_cast<std::uint32_t>(record.bytes.size()));
    out.append(field, 4);
    out += record.bytes;
  }
  // The hash is computed before put_le64 appends to out, so it covers everything but itself.
  put_le64(out, fnv1a(out));
  return out;
}

bool decode_undo_journal(std::string_view journal, std::vector<UndoRecord>& records) {
  records.clear();
  // At least 24 bytes are needed, which keeps the subtraction below from wrapping and the fixed
  // header fields in range.
  if (journal.size() < header_bytes + hash_bytes || journal.substr(0, magic.size()) != magic) return false;
  std::string_view body = journal.substr(0, journal.size() - hash_bytes);
  if (le64(journal.data() + body.size()) != fnv1a(body) || le32(journal.data() + 8) != version) return false;
  std::uint32_t count = le32(journal.data() + 12);
  std::size_t at = header_bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never passes the end of body, so these differences cannot wrap, whatever count or length
    // the journal claims.
    if (body.size() - at < record_header) return false;
    std::uint64_t offset = le64(body.data() + at);
    std::uint32_t length = le32(body.data() + at + 8);
    at += record_header;
    if (body.size() - at < length) return false;
    records.push_back({offset, std::string(body.substr(at, length))});
    at += length;
  }
  // Bytes left over after the last record also make the journal malformed.
  return at == body.size();
}

Rollback roll_back(ImageFile& image, const std::vector<ImageRun>& volume, std::string_view journal,
                   std::string& reason) {
  std::vector<UndoRecord> records;
  if (!decode_undo_journal(journal, records)) return Rollback::nothing;
  // Checking every record before writing the first means that one outside the volume leaves the
  // image untouched.
  for (const UndoRecord& record : records) {
    if (!runs_hold(volume, record.offset, record.bytes.size())) {
      reason = "the image's undo journal names bytes outside its FAT partition";
      return Rollback::refused;
    }
  }
  for (const UndoRecord& record : records) {
    // A failure here may leave earlier records written. Running the same journal again is harmless
    // to them, since it puts the same bytes at the same offsets.
    if (!write_image(image, record.offset, record.bytes)) {
      reason = "the image could not be written to undo an interrupted save";
      return Rollback::refused;
    }
  }
  return Rollback::done;
}
