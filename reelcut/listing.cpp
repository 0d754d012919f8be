// The listing lines of the tape splitter and its usage box.
#include "reelcut/listing.hpp"

namespace zx {
namespace {

constexpr std::size_t kBoxInnerWidth = 74;

std::string boxLine(char left, std::string_view inside, char fill, char right) {
  std::string line(1, left);
  line += inside;
  line.append(kBoxInnerWidth - inside.size(), fill);
  line += right;
  return line;
}

constexpr const char* kLabels[] = {
    "Program     : ", "Number array: ", "Char array  : ", "Code file   : "};

}  // namespace

std::string pairListing(const TapeHeader& header) {
  std::string line;
  if (header.type <= 3) line += kLabels[header.type];
  line.append(header.name.begin(), header.name.end());
  line += "Lenght:  " + std::to_string(header.length) + "  bytes.";
  line += " Start1:  " + std::to_string(header.start1);
  line += " Start2:  " + std::to_string(header.start2);
  return line;
}

std::string tapeListing(std::string_view name) {
  return "Tape        : " + std::string(name);
}

std::string otherBlockListing(std::uint32_t length, std::uint8_t flag) {
  return "Other block : " + std::string(kTapeNameSize, ' ') + "Lenght:  " + std::to_string(length) +
         "  bytes." + " Flag:  " + std::to_string(flag);
}

std::string recordingListing(std::string_view kind, std::uint32_t length) {
  // The kind's colon falls where the labels would put theirs were they 16
  // wide; "Lenght:" stands where it stands on every other line.
  constexpr std::size_t kKindWidth = 16;
  constexpr std::size_t kLengthColumn = 24;  // label and name
  std::string line(kind);
  if (line.size() < kKindWidth) line.append(kKindWidth - line.size(), ' ');
  line += ": ";
  if (line.size() < kLengthColumn) line.append(kLengthColumn - line.size(), ' ');
  return line + "Lenght:  " + std::to_string(length) + "  bytes.";
}

std::string diskFileListing(const DiskEntry& entry, const TapeHeader& asTape) {
  const std::uint8_t type = entry.descriptor.type;
  std::string line;
  if (entry.deleted) {
    line = "Deleted file: ";
  } else if (type == kTrdosTypeProgram || type == kTrdosTypeArray || type == kTrdosTypeCode) {
    line = kLabels[asTape.type];
  }
  // The name where a tape's ten bytes stand.
  line.append(entry.descriptor.name.begin(), entry.descriptor.name.end());
  line.append(kTapeNameSize - kTrdosNameSize, ' ');
  line += "Lenght:  " + std::to_string(asTape.length) + "  bytes.";
  line += " Start1:  " + std::to_string(asTape.start1);
  if (type == kTrdosTypeProgram) line += " Start2:  " + std::to_string(asTape.start2);
  return line;
}

std::string diskListing(const DiskCatalogue& catalogue) {
  std::string line = "Disk        : ";
  if (catalogue.label) {
    line.append(catalogue.label->begin(), catalogue.label->end());
  } else {
    line.append(kTrdLabelSize, ' ');
  }
  line.append(kTapeNameSize - kTrdLabelSize, ' ');
  return line + "Free:  " + std::to_string(catalogue.freeSectors) + "  sectors.";
}

std::array<std::string, 6> usageBoxLines() {
  // Code-page-437 box characters.
  constexpr char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF';
  constexpr char kVertical = '\xB3', kBottomLeft = '\xC0', kBottomRight = '\xD9';
  return {
      boxLine(kTopLeft, "", kHorizontal, kTopRight),
      boxLine(kVertical, " Reelcutter v1.01b", ' ', kVertical),
      boxLine(kVertical, "", ' ', kVertical),
      boxLine(kVertical, " Usage  : reelcut.exe <command> <infile.tap> <outfile>", ' ', kVertical),
      boxLine(kVertical, " Command: /n -unnumber files.", ' ', kVertical),
      boxLine(kBottomLeft, "", kHorizontal, kBottomRight),
  };
}

}  // namespace zx
