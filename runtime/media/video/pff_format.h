// The PFF container: the program's own video file. One optional video
// track, sound tracks that differ by language and announced subtitle
// languages, cut into frames that each hold the blocks of one stretch of
// time. Every number is little-endian; markers and names are 8-bit texts
// with their NUL byte; times are seconds as doubles.
//
// File: "PFF0.0"; header entries (a video codec name; a sound codec name
// and a language code of at most 2 characters; "TEXT" and a language
// code); "ENDHEADER"; frames ("FRAME", u32 size of what follows up to the
// NUL of "ENDFRAME", f64 time, blocks, "ENDFRAME"); "ENDFILE". A video
// block is "VIDEO", u32 size, payload; a sound block is "SOUND", u32 size
// (the track byte and the payload), u8 track, payload. Codecs write their
// stream headers into the first block of their track.
#pragma once

#include <cstdint>
#include <cstring>

namespace pff {

constexpr const char* kMagic = "PFF0.0";
constexpr const char* kEndHeader = "ENDHEADER";
constexpr const char* kFrame = "FRAME";
constexpr const char* kEndFrame = "ENDFRAME";
constexpr const char* kEndFile = "ENDFILE";
constexpr const char* kVideo = "VIDEO";
constexpr const char* kSound = "SOUND";
constexpr const char* kText = "TEXT";
constexpr size_t kKindLength = 5;  // "VIDEO" and "SOUND" are told by their first 5 characters

// Header strings hold at most 259 characters and their NUL; a language
// code at most 2 characters and its NUL.
constexpr uint32_t kMaxString = 260;
constexpr uint32_t kMaxLanguage = 3;

// The bytes of a frame's size field that are not blocks: the time and the
// "ENDFRAME" marker with its NUL; a block adds its name (6) and size (4).
constexpr uint32_t kFrameOverhead = 8 + 9;
constexpr uint32_t kBlockOverhead = 10;

// The reader's ring: 1 MB read ahead, refilled once 256 KB have been
// consumed, so at least 768 KB lie ahead of every block.
constexpr uint32_t kRingPower = 20;
constexpr uint32_t kRingSize = 1u << kRingPower;
constexpr uint32_t kRefillAt = 0x40000;
constexpr uint32_t kLookAhead = kRingSize - kRefillAt;

// The player's queue of decoded frame times, and the codecs' rings of
// decoded frames (one entry more, so the decoder never writes the entry
// being shown).
constexpr uint32_t kQueueLength = 29;
constexpr uint32_t kFrameRing = 30;
// Every 10th encoded frame is a key frame.
constexpr uint32_t kKeyFrameInterval = 10;

inline bool HasKind(const char* text, const char* kind) { return std::strncmp(text, kind, kKindLength) == 0; }

}  // namespace pff
