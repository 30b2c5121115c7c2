// Per-channel brightness curves folded into a 65536-entry lookup table, so
// that recolouring a picture costs one table read per pixel. The lookup
// table is built for the display's pixel format at the time it is set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw/shape_image.h"

class CColorCurveTable {
 public:
  CColorCurveTable();
  virtual ~CColorCurveTable();
  CColorCurveTable(const CColorCurveTable&) = delete;
  CColorCurveTable& operator=(const CColorCurveTable&) = delete;

  // destination[i] = lookup[source[i]] for width x height pixels.
  virtual void RemapBuffer(const uint16_t* source, uint16_t* destination, int32_t width, int32_t height);
  // The three curves applied to width x height pixels in the display's format.
  virtual void ApplyCurves(const uint16_t* source, uint16_t* destination, int32_t width, int32_t height);
  // A 256-entry curve from a percentage; 100 is the identity (power curve).
  virtual void BuildCurve(int32_t percentage, uint8_t* curve);
  virtual void SetPercentages(int32_t red, int32_t green, int32_t blue);
  virtual void Set(int32_t red, int32_t green, int32_t blue);

  int32_t red_percentage() const { return redPercent_; }
  int32_t green_percentage() const { return greenPercent_; }
  int32_t blue_percentage() const { return bluePercent_; }
  const uint16_t* lookup() const { return lookup_; }
  const uint8_t* red_curve() const { return redCurve_; }
  const uint8_t* green_curve() const { return greenCurve_; }
  const uint8_t* blue_curve() const { return blueCurve_; }

 protected:
  int32_t redPercent_ = 0;
  int32_t greenPercent_ = 0;
  int32_t bluePercent_ = 0;
  uint16_t* lookup_ = nullptr;  // 65536 entries
  uint8_t* curveBlock_ = nullptr;  // 768 bytes: red, green and blue thirds
  uint8_t* redCurve_ = nullptr;
  uint8_t* greenCurve_ = nullptr;
  uint8_t* blueCurve_ = nullptr;
};

// Linear curves, and remapping of prepared shape pictures.
class CColorLookupTable : public CColorCurveTable {
 public:
  void BuildCurve(int32_t percentage, uint8_t* curve) override;
  // Writes the source picture into destination with every run pixel mapped:
  // the same header and rows, the runs always holding their pixels (a picture
  // whose runs refer to outside pixels gets them copied in). destination
  // needs CopyRemapSize(source) bytes and an even address. Returns the bytes
  // written.
  virtual size_t CopyRemap(const ShapeImage* source, ShapeImage* destination);
  // Maps every pixel held inside the picture's runs. Runs that refer to
  // outside pixels belong to their caller and are left alone.
  virtual void RemapInPlace(ShapeImage* picture);

  static size_t CopyRemapSize(const ShapeImage* source);
};

// The brightness table that every shape picture is recoloured through as it
// loads.
extern CColorLookupTable g_brightnessTable;
