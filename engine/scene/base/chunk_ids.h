// Chunk ids of the scene file that more than one class reads and writes.
#pragma once

#include <cstdint>

#include "engine/foundation/types.h"

// Packs four-character tags into the 32-bit ids that a SaveChunk hands to storage and a LoadChunk
// switches on, so writer and reader must share the same constant. The node base class, for
// example, writes and matches kFlagChunk, kNotetrackChunk and kControlChunk this way. Changing a
// tag's text would send records saved under the old one to the loader's default branch.
constexpr uint32_t kAmbientChunk = qzFourCC("ambi");
constexpr uint32_t kBackgroundChunk = qzFourCC("back");
constexpr uint32_t kBaseIndexChunk = qzFourCC("indx");
constexpr uint32_t kBoneChunk = qzFourCC("bone");
constexpr uint32_t kClockChunk = qzFourCC("clok");
constexpr uint32_t kColorChunk = qzFourCC("colr");
constexpr uint32_t kControlChunk = qzFourCC("ctrl");
constexpr uint32_t kFlagChunk = qzFourCC("flag");
// The trailing space pads the tag to four characters and is part of the id.
constexpr uint32_t kFormatChunk = qzFourCC("fmt ");
constexpr uint32_t kHeightChunk = qzFourCC("heig");
constexpr uint32_t kIndexChunk = qzFourCC("idx ");
constexpr uint32_t kKeysChunk = qzFourCC("keys");
constexpr uint32_t kLinkChunk = qzFourCC("link");
constexpr uint32_t kMeshChunk = qzFourCC("mesh");
constexpr uint32_t kNearChunk = qzFourCC("cnar");
constexpr uint32_t kNormalChunk = qzFourCC("norm");
constexpr uint32_t kNotetrackChunk = qzFourCC("ntrk");
constexpr uint32_t kParamChunk = qzFourCC("parm");
constexpr uint32_t kPivotChunk = qzFourCC("pvot");
constexpr uint32_t kPosChunk = qzFourCC("posk");
constexpr uint32_t kPropChunk = qzFourCC("prop");
constexpr uint32_t kPrsChunk = qzFourCC("prs ");
constexpr uint32_t kRotChunk = qzFourCC("rotk");
constexpr uint32_t kSceneChunk = qzFourCC("scen");
constexpr uint32_t kTargetChunk = qzFourCC("rtgt");
constexpr uint32_t kTextureChunk = qzFourCC("text");
constexpr uint32_t kTypeChunk = qzFourCC("type");
constexpr uint32_t kVertexChunk = qzFourCC("vrtx");
constexpr uint32_t kWidthChunk = qzFourCC("widt");
constexpr uint32_t kXformChunk = qzFourCC("xfrm");
