// The readers' tests run CBattleAssets over a renderer whose back-end
// records every texture upload (handle, size, format and pixel records), in a
// fresh game folder that the texture and model writers fill at test time,
// with the 3D library's warnings captured.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/assets/battle_assets.h"
#include "engine/files/pak.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "tests/gfx3d/gfx3d_fixture.h"
#include "tests/gfx3d/recorder.h"
#include "tests/support/temp_dir.h"
#include "tools/modelmake/modelmake.h"
#include "tools/texmake/texmake.h"

namespace assettest {

struct Upload {
  int32_t handle = 0, width = 0, height = 0;
  uint32_t format = 0;
  std::vector<uint8_t> records;  // alpha, red, green, blue; top row first
};

class UploadRecorder : public scenetest::Recorder {
 public:
  using scenetest::Recorder::Recorder;
  // The recorder keeps the bound handle in tex.
  void TexImage(int32_t, int32_t width, int32_t height, uint32_t format, const uint8_t* pixels) override {
    uploads.push_back({tex, width, height, format,
                       std::vector<uint8_t>(pixels, pixels + (size_t)width * height * 4)});
  }
  std::vector<Upload> uploads;
};

// Pixel records, four bytes each.
inline std::vector<uint8_t> records(std::initializer_list<uint32_t> argb) {
  std::vector<uint8_t> out;
  for (uint32_t v : argb)
    for (int shift : {24, 16, 8, 0}) out.push_back((uint8_t)(v >> shift));
  return out;
}

// A picture from 0xRRGGBB values, top row first.
inline texmake::Image image(int width, int height, std::initializer_list<uint32_t> rgb,
                            std::initializer_list<uint8_t> alpha = {}) {
  texmake::Image im;
  im.width = width;
  im.height = height;
  for (uint32_t v : rgb) im.rgb.insert(im.rgb.end(), {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
  im.alpha.assign(alpha);
  return im;
}

class AssetsTest : public gfx3dtest::Gfx3dTest {
 protected:
  void SetUp() override {
    Gfx3dTest::SetUp();
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    pak_init();
    device_ = std::make_unique<gfx3dtest::FakeDevice>(16, 16);
    rec_ = new UploadRecorder(device_.get());
    renderer_ = std::make_unique<CRenderer>(nullptr, rec_);
    manager_ = std::make_unique<CSceneManager>(renderer_.get());
    scene_ = manager_->CreateScene();
    assets_ = std::make_unique<CBattleAssets>();
    assets_->Attach(renderer_.get(), manager_.get());
  }
  void TearDown() override {
    assets_.reset();
    manager_->DestroyScene(scene_);
    manager_.reset();
    renderer_.reset();
    pak_unmount_all();
    cd_.reset();
    Gfx3dTest::TearDown();
  }

  // Writes a file under its data name ("Texture\\a.bmp").
  void Put(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name)
      if (c == '\\') c = '/';
    dir_.write(name, std::string(bytes.begin(), bytes.end()));
  }
  void PutImage(const std::string& name, const texmake::Image& im, texmake::Format f) {
    Put(name, texmake::write_image(im, f));
  }
  modelmake::Model Model(const std::string& text) {
    modelmake::Model m;
    std::string error;
    EXPECT_TRUE(modelmake::parse_text(text, &m, &error)) << error;
    return m;
  }
  void PutModel(const std::string& name, const std::string& text) { Put(name, modelmake::write_model(Model(text))); }

  const std::vector<Upload>& Uploads() const { return rec_->uploads; }
  const std::vector<std::string>& Messages() const { return gfx3dtest::messages(); }
  int32_t MaterialCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < manager_->MaterialTableSize(); ++i) n += manager_->GetMaterial(i) != nullptr;
    return n;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  std::unique_ptr<gfx3dtest::FakeDevice> device_;
  UploadRecorder* rec_ = nullptr;  // owned by the renderer
  std::unique_ptr<CRenderer> renderer_;
  std::unique_ptr<CSceneManager> manager_;
  CScene* scene_ = nullptr;
  std::unique_ptr<CBattleAssets> assets_;
};

// The readers' warnings as they are printed (Big5).
// "警告: 無法開啟貼圖檔 %s!\n"
inline std::string no_texture(const std::string& name) {
  return "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xB6\x4B\xB9\xCF\xC0\xC9" " " + name + "!\n";
}
// "警告: 無法開啟貼圖 %s 的透明度檔 %s!\n"
inline std::string no_texture_alpha(const std::string& name, const std::string& alpha) {
  return "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xB6\x4B\xB9\xCF" " " + name +
         " \xAA\xBA\xB3\x7A\xA9\xFA\xAB\xD7\xC0\xC9" " " + alpha + "!\n";
}
// "警告: 無法開啟影像檔 %s!\n"
inline std::string no_picture(const std::string& name) {
  return "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\x76\xB9\xB3\xC0\xC9" " " + name + "!\n";
}
// "警告: 無法開啟影像 %s 的透明度檔案 %s!\n"
inline std::string no_picture_alpha(const std::string& name, const std::string& alpha) {
  return "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\x76\xB9\xB3" " " + name +
         " \xAA\xBA\xB3\x7A\xA9\xFA\xAB\xD7\xC0\xC9\xAE\xD7" " " + alpha + "!\n";
}
// "警告: 無法開啟模型檔 %s!\n"
inline std::string no_model(const std::string& name) {
  return "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\xD2\xAB\xAC\xC0\xC9" " " + name + "!\n";
}

}  // namespace assettest
