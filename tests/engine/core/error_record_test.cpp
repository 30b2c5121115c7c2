/*
 * Checks how the err_set* functions and the CEngineObject constructor change the global
 * g_engineError. Each setter writes some fields and leaves the others as earlier calls set them,
 * so the order of calls decides what the record finally holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/error.h"

namespace {
class ErrorRecord : public ::testing::Test {
 protected:
  void SetUp() override { g_engineError = {}; }
};

TEST_F(ErrorRecord, SettersTouchOnlyTheirFields) {
  err_set_file(1, ERR_FILE_OPEN, 42, "Svdata.cpp");
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  // A later setter overwrites field by field: the stale file stays.
  EXPECT_STREQ(g_engineError.file, "Svdata.cpp");
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);
  EXPECT_EQ(g_engineError.module, ERR_MODULE_DEPTHMAP);
  EXPECT_EQ(g_engineError.line, 96);
  EXPECT_EQ(g_engineError.state, 2);

  err_set_text_file("custom", 7, "x.cpp");
  EXPECT_EQ(g_engineError.module, 0);
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);  // left as it was
  EXPECT_EQ(g_engineError.state, 1);
}

TEST_F(ErrorRecord, LongTextsAreCutToTheirFields) {
  std::string longText(300, 'a'), longFile(100, 'f');
  // The limits leave room for the terminator: 127 + 1 and 63 + 1 characters.
  err_set_text_file(longText.c_str(), 1, longFile.c_str());
  EXPECT_EQ(strlen(g_engineError.text), 127u);
  EXPECT_EQ(strlen(g_engineError.file), 63u);
}

TEST_F(ErrorRecord, ConstructingAnEngineObjectKeepsThePendingCode) {
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  err_set_text_file("text", 96, "f.cpp");
  // Sets the module again, since err_set_text_file zeroed it; the 0 expected below is then the
  // constructor's doing.
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  CEngineObject obj;
  EXPECT_EQ(g_engineError.text[0], 0);
  EXPECT_EQ(g_engineError.module, 0);
  EXPECT_EQ(g_engineError.state, 0);
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);
  EXPECT_EQ(g_engineError.line, 96);
}
}  // namespace
