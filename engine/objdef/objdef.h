// Object definitions: the appearance of every sprite and map object (its
// extent on the map, flag bits, life and process values and its named
// animations), read once from "setting\things.obd" into a table of at most
// 2048 records in the global pool and looked up by sequence number.
//
// Each animation is a chain of frames naming shapes, durations, sounds,
// numbers and script functions; the chain closes into a ring unless its list
// ends with SCROVER. Records, names and frames are never freed one by one:
// after objdef_free the old frames stay valid for sprites that still show
// them.
#pragma once
#include <cstdint>

struct ShapeRecord;

// Block codes: how many consecutive shapes a frame spans (the sprite code
// picks one of them by facing).
enum : uint8_t { OBJ_BLOCK_1 = 0, OBJ_BLOCK_8 = 1, OBJ_BLOCK_16 = 2, OBJ_BLOCK_32 = 3 };

// Marks the shapes that object definitions use.
constexpr uint16_t kShapeUsedByObjdef = 0x8000;

constexpr int32_t kObjdefCapacity = 2048;

struct ObjFrame {
  ShapeRecord* shape;  // the first of the block
  int32_t duration;    // game updates
  ObjFrame* next;      // null only after SCROVER
  int32_t sound;       // sound-list number, -1 for an unknown name, 0 for none
  int32_t number;
  uint16_t ordinal;
  uint8_t blockCode;
  const char* scriptFunction;  // null when none
};

struct ObjSprite {
  const char* name;  // upper case
  ObjFrame* frames;
  ObjSprite* next;
};

struct ObjectDef {
  int32_t sequence;
  int32_t spaceX, spaceY, spaceZ;  // 16.16
  uint32_t flags;
  int32_t life;
  int32_t process;
  ObjSprite* sprites;
};

void objdef_init();
void objdef_load(const char* path);
void objdef_free();
ObjectDef* objdef_find(int32_t sequence);
ObjFrame* objdef_sprite_id(const ObjectDef* definition, const char* name);

// The number of records in use.
int32_t objdef_count();

// A value of the file being read: a number when the text starts with a
// digit (0x hexadecimal, leading 0 octal, else decimal; up to the first
// character that does not belong), otherwise a name (a leading '%' dropped)
// looked up in the first DEFINE section of the open file and converted again.
// Unknown names, and chains of names deeper than kObjdefNameDepth, give 0.
int32_t objdef_value(const char* text);
constexpr int kObjdefNameDepth = 16;

// How many shapes a block code spans.
int32_t objdef_block_size(uint8_t blockCode);
