// Writes the bundled Magic ZX snapshot: a Hobeta code file holding 48K of
// Spectrum memory with a small machine-code program that, once the converted
// .z80 file is loaded into an emulator, fills the screen with a checkerboard
// in bright blue on yellow and then cycles the border through all eight
// colours for ever. Usage: make_snapshot_sample OUTPUT
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/snapshot.hpp"

namespace {

using zx::kRegisterBlockSize;
using zx::kSpectrumMemorySize;
constexpr std::uint16_t kProgramStart = 0x8000;  // 32768
constexpr std::uint16_t kStackPointer = 0xFF00;  // 65280
// The register block lies just below the stack; the start word points at it.
constexpr std::uint16_t kRegisterBlock = kStackPointer - kRegisterBlockSize;

// The program, assembled by hand, at 32768 (0x8000):
constexpr std::array<std::uint8_t, 40> kProgram = {
    0xF3,              // 8000 DI
    0x21, 0x00, 0x40,  // 8001 LD HL,4000h      ; start of the bitmap
    0x7C,              // 8004 fill: LD A,H
    0xE6, 0x01,        // 8005 AND 1            ; pixel rows alternate with bit 0 of H
    0x3E, 0x55,        // 8007 LD A,55h         ; (LD leaves the flags alone)
    0x28, 0x02,        // 8009 JR Z,800Dh
    0x3E, 0xAA,        // 800B LD A,0AAh
    0x77,              // 800D LD (HL),A
    0x23,              // 800E INC HL
    0x7C,              // 800F LD A,H
    0xFE, 0x58,        // 8010 CP 58h           ; up to 22527, the end of the bitmap
    0x20, 0xF0,        // 8012 JR NZ,fill       ; 8004h - 8014h = -16
    0x36, 0x71,        // 8014 LD (HL),71h      ; attribute: bright, paper 6, ink 1
    0x11, 0x01, 0x58,  // 8016 LD DE,5801h
    0x01, 0xFF, 0x02,  // 8019 LD BC,767
    0xED, 0xB0,        // 801C LDIR             ; attributes 22528..23295
    0xAF,              // 801E XOR A
    0xD3, 0xFE,        // 801F next: OUT (0FEh),A ; border colour in bits 0-2
    0x3C,              // 8021 INC A
    0xE6, 0x07,        // 8022 AND 7
    0x10, 0xFE,        // 8024 wait: DJNZ wait  ; B is 0 after LDIR: 256 turns
    0x18, 0xF7,        // 8026 JR next          ; 801Fh - 8028h = -9
};

// The register block; words low byte first.
std::array<std::uint8_t, kRegisterBlockSize> registerBlock() {
  namespace at = zx::block;
  std::array<std::uint8_t, kRegisterBlockSize> block{};
  block[at::kR] = 0x2A;
  block[at::kInterrupts] = 0x00;  // bit 2 clear: interrupts disabled
  block[at::kI] = 0x3F;           // as the ROM sets it
  block[at::kAltA] = 0x00;
  block[at::kAltF] = 0x44;
  zx::writeWord(block, at::kAltHL, 0x2758);
  zx::writeWord(block, at::kAltDE, 0x0000);
  zx::writeWord(block, at::kAltBC, 0x0000);
  zx::writeWord(block, at::kIY, 0x5C3A);  // the system variables
  zx::writeWord(block, at::kIX, 0x0000);
  zx::writeWord(block, at::kHL, 0x0000);
  zx::writeWord(block, at::kDE, 0x0000);
  zx::writeWord(block, at::kBC, 0x0000);
  block[at::kA] = 0x00;
  block[at::kF] = 0x00;
  zx::writeWord(block, at::kPC, kProgramStart);
  return block;
}

std::vector<std::uint8_t> snapshotFile() {
  zx::HobetaHeader header;
  header.name = {'g', 'a', 'm', 'e', ' ', ' ', ' ', ' '};  // no "$": interrupt mode 0
  header.type = zx::kHobetaTypeCode;
  header.start = kRegisterBlock;
  header.length = static_cast<std::uint16_t>(kSpectrumMemorySize);
  header.areaSize = static_cast<std::uint16_t>(kSpectrumMemorySize);
  header.checksum = zx::hobetaChecksum(zx::encodeHobetaHeader(header));
  const auto headerBytes = zx::encodeHobetaHeader(header);

  std::vector<std::uint8_t> file(headerBytes.begin(), headerBytes.end());
  file.resize(zx::kSnapshotMinSize, 0);
  auto at = [](std::uint16_t address) {
    return zx::kHobetaHeaderSize + (address - zx::kSpectrumMemoryStart);
  };
  for (std::size_t i = 0; i < kProgram.size(); ++i) file[at(kProgramStart) + i] = kProgram[i];
  const auto block = registerBlock();
  for (std::size_t i = 0; i < block.size(); ++i) file[at(kRegisterBlock) + i] = block[i];
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s OUTPUT\n", argc > 0 ? argv[0] : "make_snapshot_sample");
    return 2;
  }
  const std::vector<std::uint8_t> file = snapshotFile();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
